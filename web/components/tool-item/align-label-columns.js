// Label and unit cells of one column share the widest width among them.

// Sets widths[k] (px, rounded up) from the cells marked "adjust-k" under root.
export function alignLabelColumns(root, widths, k) {
  try {
    const cells = root.querySelectorAll(`.adjust-${k}`);
    let widest = 0;
    for (const cell of cells) {
      const declared = Number(cell.dataset.minwidth);
      const w = declared > 0 ? declared : cell.scrollWidth;
      widest = Math.max(widest, w);
    }
    widths[k] = widest > 0 ? `${Math.ceil(widest)}px` : 'auto';
  } catch (e) {
    console.log('获取节点信息失败:', e);
    widths[k] = 'auto';
  }
}
