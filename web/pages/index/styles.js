// The main page's style sheets, with those of the tool view and the update dialog it draws;
// the web page viewer shares them for its title bar.
import { loadStyleSheets } from '../../lib/style-sheet.js';

const SHEETS = ['./pages/index/main.css', './components/tool-item/tool-item.css',
  './components/update-dialog/update-dialog.css'];

export const loadMainStyles = () => loadStyleSheets(SHEETS);
