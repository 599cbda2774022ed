#include "tools/result_rows.h"

#include "tools/view.h"

namespace aq::view {

J resultRows(const ToolSession& s, const std::vector<ResultRow>& rows, ResultColumns cols) {
    J out = J::array();
    for (const ResultRow& r : rows) {
        J cells = J::array({label(r.label, cols.label), result(s, r.key, r.error)});
        if (r.unit) cells.push_back(unit(*r.unit, cols.unit, cols.unitMinWidth));
        out.push_back(row(std::move(cells)));
    }
    return out;
}

}  // namespace aq::view
