// Entry module: mounts the page application into #app.
import { h, render } from 'preact';
import { Shell } from './shell.js';

render(h(Shell, null), document.getElementById('app'));
