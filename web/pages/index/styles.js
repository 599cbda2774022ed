// The main page's style sheets, added to the document once.
const SHEETS = ['./pages/index/main.css', './components/tool-item/tool-item.css',
  './components/update-dialog/update-dialog.css'];

export function loadStyles(doc = document) {
  for (const href of SHEETS) {
    if (doc.querySelector(`link[data-sheet="${href}"]`)) continue;
    const link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.href = new URL(href, doc.baseURI).href;
    link.dataset.sheet = href;
    doc.head.appendChild(link);
  }
}

export function useStyles() {
  loadStyles();
}
