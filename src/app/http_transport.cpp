#include "app/http_transport.h"

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace aq {

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlDeleter>;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collectBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

HttpResponse transportFailure(CURLcode code, const char* errbuf, bool upload) {
    HttpResponse r;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            r.error = TransportError::Timeout;
            break;
        case CURLE_COULDNT_CONNECT:
            r.error = TransportError::CouldNotConnect;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            r.error = TransportError::CouldNotResolve;
            break;
        case CURLE_READ_ERROR:
            r.error = upload ? TransportError::FileUnreadable : TransportError::Failed;
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            r.error = TransportError::Failed;
            break;
        default:
            r.error = TransportError::Other;
            break;
    }
    std::string text = errbuf && *errbuf ? errbuf : curl_easy_strerror(code);
    r.detail = std::string(upload ? "uploadFile:fail " : "request:fail ") + text;
    return r;
}

}  // namespace

HttpResponse performHttp(const HttpRequest& request) {
    globalInit();
    CurlHandle curl(curl_easy_init());
    if (!curl) return {TransportError::Failed, "request:fail", 0, {}};
    CURL* c = curl.get();

    char errbuf[CURL_ERROR_SIZE] = {0};
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for timeouts
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // A loopback service is never reached through a proxy from the environment.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");

    CurlList headers;
    auto addHeader = [&](const std::string& h) {
        curl_slist* next = curl_slist_append(headers.get(), h.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& h : request.headers) addHeader(h);

    CurlMime mime;
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.multipart) {
        std::string content;
        if (!readWholeFile(request.file.path, content))
            return {TransportError::FileUnreadable, "uploadFile:fail file error", 0, {}};
        mime.reset(curl_mime_init(c));
        for (const auto& [name, value] : request.fields) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.data(), value.size());
        }
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, request.file.fieldName.c_str());
        curl_mime_data(part, content.data(), content.size());
        curl_mime_filename(part, request.file.fileName.c_str());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
        // curl would add these on its own; the program sets no others.
        addHeader("Expect:");
        addHeader("Accept:");
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        addHeader("Expect:");
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) return transportFailure(code, errbuf, request.multipart);

    HttpResponse r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(body);
    return r;
}

std::string encodeUriComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char ch : text) {
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                    std::string_view("-_.!~*'()").find(static_cast<char>(ch)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0x0F];
        }
    }
    return out;
}

std::string formEncode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += encodeUriComponent(name);
        out += '=';
        out += encodeUriComponent(value);
    }
    return out;
}

std::string httpStatusMessage(long status) {
    switch (status) {
        case 0:
            return "网络已经断开";
        case 400:
            return "HTTP错误 400：错误的请求";
        case 401:
            return "HTTP错误 401：未授权";
        case 403:
            return "HTTP错误 403：禁止访问";
        case 404:
            return "HTTP错误 404：页面未找到";
        case 405:
            return "HTTP错误 405：方法不被允许";
        case 408:
            return "HTTP错误 408：请求超时";
        case 500:
            return "HTTP错误 500：服务器内部错误";
        case 502:
            return "HTTP错误 502：错误的网关";
        case 503:
            return "HTTP错误 503：服务不可用";
        case 504:
            return "HTTP错误 504：网关超时";
        case 505:
            return "HTTP错误 505：HTTP版本不支持";
        default:
            return "HTTP错误 " + std::to_string(status) + "：未知错误";
    }
}

std::string failureMessage(const HttpResponse& response) {
    switch (response.error) {
        case TransportError::None:
            break;
        case TransportError::Failed:
            return "网络请求失败,请重试";
        case TransportError::Timeout:
            return "网络请求超时,请重试";
        case TransportError::CouldNotConnect:
            return "不能连接到服务器,请检查网络";
        case TransportError::CouldNotResolve:
            return "无法解析主机名,请检查网络";
        case TransportError::FileUnreadable:
            return "上传附件失败,请检查附件";
        case TransportError::Other:
            return response.detail;
    }
    if (response.status == 200) return {};
    return httpStatusMessage(response.status);
}

}  // namespace aq
