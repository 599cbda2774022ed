#include "calc/diagnostics.h"

#include <iostream>

namespace aq {

namespace {
DiagnosticSink& sink() {
    static DiagnosticSink s;
    return s;
}
}  // namespace

void setDiagnosticSink(DiagnosticSink s) { sink() = std::move(s); }

void logDiagnostic(std::string_view message) {
    if (sink()) {
        sink()(std::string(message));
    } else {
        std::cerr << message << '\n';
    }
}

}  // namespace aq
