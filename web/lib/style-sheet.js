// Adds a page's style sheet to the document once (paths relative to the document).
export function useStyleSheet(href, doc = document) {
  if (doc.querySelector(`link[data-sheet="${href}"]`)) return;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = new URL(href, doc.baseURI).href;
  link.dataset.sheet = href;
  doc.head.appendChild(link);
}
