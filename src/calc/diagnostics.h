#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace aq {

// Console diagnostics of the core; stderr unless the host installs a sink.
using DiagnosticSink = std::function<void(const std::string&)>;
void setDiagnosticSink(DiagnosticSink sink);
void logDiagnostic(std::string_view message);

}  // namespace aq
