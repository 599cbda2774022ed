// The main page's style sheets. The packed page carries them in its one sheet
// and is built with this list empty.
export const MAIN_SHEETS = ['./pages/index/main.css', './components/tool-item/tool-item.css',
  './components/update-dialog/update-dialog.css', './components/project-panel/project-panel.css'];
