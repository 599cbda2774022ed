// Entry module: starts the page application in #app.
import { startApp } from './app/start.js';

startApp();
