// Adds style sheets to the document once each (paths relative to the document). The packed sheet
// holds global.css and the main page's sheets; other pages bring their own.
export function loadStyleSheets(hrefs, doc = document) {
  for (const href of hrefs) {
    if (doc.querySelector(`link[data-sheet="${href}"]`)) continue;
    const link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.href = new URL(href, doc.baseURI).href;
    link.dataset.sheet = href;
    doc.head.appendChild(link);
  }
}
