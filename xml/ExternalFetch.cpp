// Fetching the external text of a document type or entity: from the public
// identifier resolver, a URL or a local file.
//
// Downloads are bounded (TFetchLimits): a connect limit, a whole-transfer
// limit, a size limit, schemes http, https and ftp only, and a few
// redirects, never to another scheme. A failure of any kind is a failed
// step, never an exception or a hang; only a download library that cannot
// be loaded is a parser error, since no address could ever be fetched.

#include "DownloadLibrary.h"
#include "RiVEVDocument.h"
#include "RiVEVParser.h"
#include "RvDocumentType.h"
#include "Rvxmlstrings.h"

#include <cctype>
#include <filesystem>
#include <string>

namespace {

std::string Trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ')
        --end;
    return s.substr(begin, end - begin);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsURL(const std::string& lowered) {
    return lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0 ||
           lowered.rfind("ftp://", 0) == 0;
}

struct TDownload {
    std::string data;
    std::size_t limit = 0;
    bool tooLarge = false;
};

std::size_t Receive(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* download = static_cast<TDownload*>(user);
    std::size_t n = size * count;
    if (download->data.size() + n > download->limit) {
        download->tooLarge = true;
        return 0;
    }
    download->data.append(bytes, n);
    return n;
}

TFetchLimits LimitsOf(TRiVEVDocument* document) {
    TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
    return parser ? parser->GetFetchLimits() : TFetchLimits();
}

} // namespace

bool TRvExternalNode::NormalizeURL(const AnsiString& url, AnsiString& canonical) {
    std::string trimmed = Trimmed(url.std_str());
    canonical = AnsiString();
    if (trimmed.empty())
        return true;
    std::string joined;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == ' ') {
            if (joined.empty() || joined.back() != '_')
                joined += '_';
            while (i + 1 < trimmed.size() && trimmed[i + 1] == ' ')
                ++i;
            continue;
        }
        joined += trimmed[i];
    }
    std::string error;
    const TDownloadLibrary* curl = xmldownload::Load(error);
    if (!curl)
        return false;
    CURLU* handle = curl->url();
    if (!handle)
        return false;
    bool ok = false;
    if (curl->url_set(handle, CURLUPART_URL, joined.c_str(), 0) == CURLUE_OK) {
        char* out = nullptr;
        if (curl->url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK && out) {
            canonical = AnsiString(out);
            ok = canonical.Length() < 1024;
            curl->free(out);
        }
    }
    curl->url_cleanup(handle);
    return ok;
}

bool TRvExternalNode::DownloadFile(const AnsiString& url, TStream* stream) {
    std::string error;
    const TDownloadLibrary* curl = xmldownload::Load(error);
    if (!curl) {
        TRiVEVDocument* document = GetOwnerDocument();
        TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
        AnsiString message = AnsiString::Format(
            "The download library could not be loaded (%s): \"%s\" cannot be fetched.",
            error.c_str(), url.c_str());
        if (parser)
            throw ERiVEVParserError(message, parser->GetFileName(), parser->GetLineNumber());
        throw ERiVEVParserError(message, 0, false);
    }
    AnsiString canonical;
    if (!NormalizeURL(url, canonical) || canonical.IsEmpty())
        return false;
    std::string address = canonical.std_str();
    std::string scheme = Lower(address.substr(0, address.find(':')));
    if (scheme != "http" && scheme != "https" && scheme != "ftp")
        return false;
    TFetchLimits limits = LimitsOf(GetOwnerDocument());
    CURL* handle = curl->easy_init();
    if (!handle)
        return false;
    TDownload download;
    download.limit = static_cast<std::size_t>(limits.MaxBytes);
    // Every option must take: a library that refused one (an older one that
    // does not know it) would download without that bound.
    CURLcode set = CURLE_OK;
    auto option = [&](CURLoption name, auto value) {
        if (set == CURLE_OK)
            set = curl->easy_setopt(handle, name, value);
    };
    option(CURLOPT_URL, address.c_str());
    option(CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // A redirect keeps the scheme: an http address never leads to a local
    // file or to another kind of server.
    option(CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, limits.MaxRedirects);
    option(CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectTimeoutMs);
    option(CURLOPT_TIMEOUT_MS, limits.TransferTimeoutMs);
    option(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes));
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_NOPROXY, "*");
    option(CURLOPT_FAILONERROR, 1L);
    option(CURLOPT_WRITEFUNCTION, Receive);
    option(CURLOPT_WRITEDATA, static_cast<void*>(&download));
    if (set != CURLE_OK) {
        curl->easy_cleanup(handle);
        return false;
    }
    CURLcode result = curl->easy_perform(handle);
    curl->easy_cleanup(handle);
    if (result != CURLE_OK || download.tooLarge)
        return false;
    if (!download.data.empty())
        stream->WriteBuffer(download.data.data(), static_cast<int>(download.data.size()));
    return true;
}

bool TRvExternalNode::GetLocalFile(const AnsiString& path, TStream* stream) {
    std::error_code error;
    std::filesystem::path file(path.std_str());
    if (path.IsEmpty() || !std::filesystem::is_regular_file(file, error))
        return false;
    TFetchLimits limits = LimitsOf(GetOwnerDocument());
    auto size = std::filesystem::file_size(file, error);
    if (error || size > static_cast<std::uintmax_t>(limits.MaxBytes))
        return false;
    TXMLFileStream input(path, xfGenericRead, xfFileShareRead, xfOpenExisting,
                         xfFileAttributeNormal);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int read = bytes.empty() ? 0 : input.Read(bytes.data(), static_cast<int>(bytes.size()));
    if (read > 0)
        stream->WriteBuffer(bytes.data(), read);
    return true;
}

bool TRvExternalNode::ExternalTextRefused() const {
    TRiVEVDocument* document = GetOwnerDocument();
    TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
    return parser && !parser->GetResolveExternals();
}

bool TRvExternalNode::ReadExternalFile(TStream* stream) {
    TRiVEVDocument* document = GetOwnerDocument();
    TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
    // Nothing was tried, so nothing is reported as not found.
    if (ExternalTextRefused())
        return false;
    bool internet = parser && parser->GetRetrieveInternetURI();
    std::string lastName;
    bool read = false;

    std::string publicId = Lower(Trimmed(WideToAnsi(FPublicLiteral).std_str()));
    if (!publicId.empty()) {
        lastName = publicId;
        // Without a configured resolver no request leaves the machine for a
        // public identifier.
        AnsiString host = parser ? parser->GetPublicIdResolverHost() : AnsiString();
        if (internet && !host.IsEmpty())
            read = DownloadFile(
                AnsiString("http://" + host.std_str() + "/cgi-bin/PUBLIC?" + publicId), stream);
    }
    if (!read) {
        std::string system = Trimmed(WideToAnsi(FSystemLiteral).std_str());
        if (!system.empty()) {
            std::string lowered = Lower(system);
            lastName = lowered;
            if (!IsURL(lowered)) {
                // As written first: on a case-sensitive file system the
                // lower-cased name may name no file.
                read = GetLocalFile(AnsiString(system), stream) ||
                       (lowered != system && GetLocalFile(AnsiString(lowered), stream));
            } else if (internet) {
                read = DownloadFile(AnsiString(system), stream);
            } else {
                return false;
            }
        }
    }
    if (!read && parser && parser->GetOnFileNotFound())
        parser->GetOnFileNotFound()(this, AnsiString(lastName));
    return read;
}
