#pragma once
// One blocking HTTP exchange on libcurl, and the texts a failed exchange
// turns into. Call from a worker thread; nothing here touches core state.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aq {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct FilePart {
    std::string fieldName;  // the form name of the part ("file")
    std::string path;       // local file to send
    std::string fileName;   // the name the service sees
};

struct HttpRequest {
    std::string method = "POST";  // "POST" or "GET"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // a form-encoded POST
    bool multipart = false;            // POST multipart: `fields`, then `file`
    FormFields fields;
    FilePart file;
    long timeoutMs = 2000;
};

enum class TransportError {
    None,
    Failed,  // the request failed without a detail
    Timeout,
    CouldNotConnect,
    CouldNotResolve,
    FileUnreadable,  // the upload's attachment cannot be read
    Other,           // `detail` holds the transport's own text
};

struct HttpResponse {
    TransportError error = TransportError::None;
    std::string detail;  // the transport's own error text
    long status = 0;     // 0: no status at all
    std::string body;
};

HttpResponse performHttp(const HttpRequest& request);

// URI-component encoding: all but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as UTF-8 %XX.
std::string encodeUriComponent(std::string_view text);
// name=value pairs, both sides encoded, joined by "&", in the given order.
std::string formEncode(const FormFields& fields);

// The one user-facing text for a failed exchange: transport errors first,
// then any status other than 200. Empty when the exchange succeeded.
std::string failureMessage(const HttpResponse& response);
std::string httpStatusMessage(long status);

}  // namespace aq
