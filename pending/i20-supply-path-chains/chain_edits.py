# Applies the 1004 → 1010 → 1101 chain edits once the chain series is on main.
import re
root = '/work/wt/i20s/'
def edit(p, old, new, count=1):
    s = open(root + p).read()
    assert old in s, (p, old[:60])
    s = s.replace(old, new, count)
    open(root + p, 'w').write(s)

edit('src/tools/chains.cpp',
     '        {3002, "S_设计秒流量_ls", "设计秒流量", 3001, "S_设计秒流量_ls", "", ""},',
     '''        {1004, "S_干管平均出流概率U0_百分之", "平均出流概率U0", 1010, "S_平均出流概率U0_百分之", "", ""},
        {1010, "S_起点所需压力_m", "起点所需压力", 1101, "S_最不利点工作压力", "S_最不利点工作压力单位", "mH2O"},
        {3002, "S_设计秒流量_ls", "设计秒流量", 3001, "S_设计秒流量_ls", "", ""},''')
edit('src/tools/tool_1004.cpp',
     'J initialResult() { return J{{"S_流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}}; }',
     '''J initialResult() {
    return J{{"S_流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}, {"S_干管平均出流概率U0_百分之", ""}};
}''')
edit('src/tools/tool_1004.cpp',
     '    s.result["S_流量_ls"] = formatNumber(flow.S_ls);\n',
     '    s.result["S_流量_ls"] = formatNumber(flow.S_ls);\n    s.result["S_干管平均出流概率U0_百分之"] = formatNumber(meanU0);\n')
edit('src/tools/tool_1004.cpp',
     '    results.push_back(row({label("流速：", 3), result(s, "S_平均流速_ms"), unit("m/s", 2)}));\n',
     '''    results.push_back(row({label("流速：", 3), result(s, "S_平均流速_ms"), unit("m/s", 2)}));
    // The building's mean U0 also sizes its supply path (1010).
    results.push_back(row({label("平均出流概率：", 3), result(s, "S_干管平均出流概率U0_百分之"), unit("%", 2)}));
''')
