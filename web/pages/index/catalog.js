// The tool catalog, the menu pages and the catalog search.

export const CATEGORIES = Object.freeze([
  [1, '给水'], [2, '热水'], [3, '排水'], [4, '雨水'], [5, '消火栓'], [6, '自动喷淋'], [7, '水喷雾细水雾'],
  [8, '气体灭火'], [9, '其他消防'], [10, '保温防结露及电伴热'], [11, '水泵'], [12, '管道'], [13, '人防'],
  [14, '医用气体'], [15, '公路涵洞计算'], [60, '其他'],
].map(([id, name]) => Object.freeze({ id, name })));

export const TOOLS = Object.freeze([
  [1001, 1, '生活给水管水力详算', '生活给水管水力详细计算'],
  [1002, 1, '生活给水管批量速算', '生活给水管流速、水损批量计算，显示多个计算结果'],
  [1003, 1, '管件折算长度计算', '生活给水管道的配水管的局部水头损失宜采用管（配）件当量长度法计算'],
  [1004, 1, '住宅给水设计秒流量', '通过计算出流概率的方法计算住宅生活给水设计秒流量'],
  [1005, 1, '公建给水(当量法)', '采用当量法计算公共建筑的给水设计秒流量'],
  [1006, 1, '公建给水(同时给水百分数)', '采用同时给水百分数法计算公共建筑的给水设计秒流量'],
  [1007, 1, '最高日最大时用水量', '计算整个小区最高日用水量和最大时用水量'],
  [1008, 1, '管道试验压力计算', '计算给水、消防管道的试验压力'],
  [1009, 1, '生活气压给水设备', '计算生活气压给水设备扬程、启停压力和气压罐容积等'],
  [2001, 2, '全日供应热水耗热量计算', '计算全日热水供应系统的设计小时耗热量'],
  [3001, 3, '生活排水横管水力计算', '生活排水横管详细水力计算'],
  [3002, 3, '生活排水(当量法)', '采用当量法计算生活排水设计秒流量'],
  [3003, 3, '生活排水(同时排水百分数)', '采用同时排水百分数法计算生活排水设计秒流量'],
].map(([id, category, title, hint]) => Object.freeze({ id, category, title, hint })));

export const MENU_PAGES = Object.freeze([
  Object.freeze({ id: 2, hint: '工单系统', icon: 'service' }),
  Object.freeze({ id: 3, hint: '邀请分享', icon: 'share' }),
  Object.freeze({ id: 4, hint: '设置关于', icon: 'settings' }),
]);

export const FIRST_TOOL = TOOLS[0];

export const isMenuPage = (id) => id > 0 && id < 100;

export function toolById(id) {
  return TOOLS.find((t) => t.id === id);
}

export function menuHint(id) {
  return MENU_PAGES.find((m) => m.id === id)?.hint ?? '';
}

// The sections the core's search left visible ({category, tools: [ids]}),
// with their names and entries; null: the whole catalog.
export function catalogSections(found) {
  const all = CATEGORIES
    .map((c) => ({ ...c, tools: TOOLS.filter((t) => t.category === c.id) }))
    .filter((c) => c.tools.length > 0);
  if (!found) return all;
  return found
    .map((f) => {
      const c = CATEGORIES.find((x) => x.id === f.category);
      const tools = (f.tools || []).map(toolById).filter(Boolean);
      return c && tools.length ? { ...c, tools } : null;
    })
    .filter(Boolean);
}
