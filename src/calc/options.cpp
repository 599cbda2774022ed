#include "calc/options.h"

namespace aq {

namespace {
Options& current() {
    static Options options;
    return options;
}
}  // namespace

const Options& calcOptions() { return current(); }
void setCalcOptions(const Options& options) { current() = options; }

}  // namespace aq
