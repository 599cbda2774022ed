// The catalog as the core declares it (catalog.list): categories, the tools
// with their titles and hints, the menu pages. The page repeats none of it.

// The menu pages' pictures, by page id.
export const MENU_ICONS = Object.freeze({ 2: 'service', 3: 'share', 4: 'settings' });

export const isMenuPage = (id) => id > 0 && id < 100;

export function toolOf(catalog, id) {
  return catalog?.tools.find((t) => t.id === id);
}

// The sections the core's search left visible ({category, tools: [ids]}),
// with their names and entries; null: the whole catalog.
export function catalogSections(catalog, found) {
  if (!catalog) return [];
  const { categories } = catalog;
  const all = categories
    .map((c) => ({ ...c, tools: catalog.tools.filter((t) => t.category === c.id) }))
    .filter((c) => c.tools.length > 0);
  if (!found) return all;
  return found
    .map((f) => {
      const c = categories.find((x) => x.id === f.category);
      const tools = (f.tools || []).map((id) => toolOf(catalog, id)).filter(Boolean);
      return c && tools.length ? { ...c, tools } : null;
    })
    .filter(Boolean);
}
