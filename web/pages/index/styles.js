// The main page's style sheets, with those of the tool view and the update dialog it draws;
// the web page viewer shares them for its title bar.
import { loadStyleSheets } from '../../lib/style-sheet.js';
import { MAIN_SHEETS } from './sheets.js';

export const loadMainStyles = () => loadStyleSheets(MAIN_SHEETS);
