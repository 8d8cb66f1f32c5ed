// Fetching external subsets and entities: local files, downloads from a
// server the test runs on 127.0.0.1, the limits of a download, and the
// OnFileNotFound event.

#include "XmlTestSupport.h"
#include "xml/DownloadLibrary.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using xmltest::ParseError;
using xmltest::W;

namespace {

// A small HTTP server on 127.0.0.1 and a free port, answering one request
// per connection from a table of paths.
class TTestServer {
public:
    // The head has no closing blank line because Handle adds it. With stall set, head and body are
    // ignored and the client gets no byte at all.
    struct TReply {
        std::string head; // status line and headers, without the blank line
        std::string body;
        bool stall = false;
    };

    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one.
    // The socket is listening before the thread starts, so a client that connects early waits in
    // the backlog instead of being refused.
    TTestServer() {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FSocket, 16);
        socklen_t length = sizeof address;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    // The order matters: the flag ends Run, join waits until the thread no longer uses the socket,
    // and the socket is closed last. An idle Run sees the flag within about 20 ms, and a stalled
    // reply checks it too.
    ~TTestServer() {
        FStop = true;
        FThread.join();
        close(FSocket);
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    // Serving a path again replaces its earlier reply. The lock lets a test add paths while the
    // server thread is answering.
    void Serve(const std::string& path, TReply reply) {
        std::lock_guard<std::mutex> lock(FMutex);
        FReplies[path] = std::move(reply);
    }
    // Sends the body with status 200 and its exact length, so the client knows the size before the
    // first body byte arrives.
    void Serve(const std::string& path, const std::string& body) {
        Serve(path,
              TReply{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()), body});
    }
    // Returns a copy taken under the lock. Tests compare its size before and after a parse to show
    // whether anything was requested.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }

private:
    // Connections are handled one after another on this thread, so a slow client holds up the next
    // one.
    void Run() {
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            // The 20 ms timeout brings the loop back to test FStop. A plain accept would block for
            // as long as no client came, and the destructor's join would hang.
            if (poll(&p, 1, 20) <= 0)
                continue;
            int client = accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            Handle(client);
            close(client);
        }
    }
    // Reads one request, records its path and sends the matching reply. It returns early when the
    // client goes away or stays silent; Run closes the connection in either case.
    void Handle(int client) {
        std::string request;
        char buffer[1024];
        // One recv may bring just part of the request, and the blank line itself can be split
        // between two reads. That is why the search runs over the collected text and not over the
        // buffer.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0)
                return;
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // The path lies between the first two spaces. In "GET /types.dtd HTTP/1.0" start is 4 and
        // the next space is at 14, which gives the 10 characters "/types.dtd". A query stays part
        // of the path.
        std::size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        // Stays in place when the table has no entry for the path, so an unknown path is answered
        // with 404 and an empty body.
        TReply reply{"HTTP/1.0 404 Not Found\r\nContent-Length: 0", ""};
        {
            // The request is recorded before the answer is sent, so a client that has its answer
            // is already counted in Requests. The reply is copied so that the lock is not held
            // during a stall or a long send.
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.push_back(path);
            auto it = FReplies.find(path);
            if (it != FReplies.end())
                reply = it->second;
        }
        if (reply.stall) {
            // Never answers; the client gives up at its own limit.
            for (int i = 0; i < 300 && !FStop; ++i) {
                // A readable socket whose recv returns 0 or less means that the client has hung
                // up, and the wait ends early. Otherwise 300 rounds of up to 10 ms bound it to
                // about 3 seconds, well above the 500 ms limit that DownloadLimits sets.
                pollfd p{client, POLLIN, 0};
                if (poll(&p, 1, 10) > 0 && recv(client, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
            return;
        }
        // The first "\r\n" ends the last header line and the second is the empty line that
        // separates the headers from the body.
        std::string out = reply.head + "\r\n\r\n" + reply.body;
        std::size_t sent = 0;
        // send may accept just part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it,
        // SIGPIPE could end the whole test process when a client gives up in the middle of a body.
        while (sent < out.size()) {
            ssize_t n = send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    int FSocket = -1;
    int FPort = 0;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> FStop{false};
    std::thread FThread;
    // Guards FReplies and FRequests, which both threads use.
    std::mutex FMutex;
    std::map<std::string, TReply> FReplies;
    std::vector<std::string> FRequests;
};

// A folder of its own with a lower-case path, removed afterwards.
struct TTempDir {
    // Creates the folders in the name first, so "sub/types.dtd" works in a fresh folder. Returns
    // the full path, which the tests put into a document as its system identifier.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = folder.File(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        EXPECT_TRUE(qvtest::WriteFile(file, text));
        return file;
    }
    qvtest::TempFolder folder;
};

// One parse with its own parser and event log. The parser is declared before the document, so it
// is destroyed after it and outlives the tree it produced.
struct TFetchParse {
    TRiVEVParser parser{nullptr};
    std::unique_ptr<TRiVEVDocument> document;
    std::vector<std::string> notFound;

    // The handler holds this object's address, so the object has to stay where it is for as long
    // as the parser can raise the event.
    explicit TFetchParse(bool internet) {
        parser.SetRetrieveInternetURI(internet);
        parser.SetOnFileNotFound(
            [this](TRiVEVNode*, const AnsiString& name) { notFound.push_back(name.std_str()); });
    }
    void Parse(const std::string& xml) {
        // Braces are needed here: with parentheses the line would declare a function taking an
        // AnsiString named xml.
        TStringStream stream{AnsiString(xml)};
        parser.Parse(&stream, document);
    }
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

} // namespace

// The subset gives the element declaration, the entity e and the default for the attribute unit;
// the second file gives the entity x, which contains markup.
TEST(ExternalFetch, LocalSubsetAndEntities) {
    TTempDir dir;
    // The byte E9 is an e with an acute accent in ISO-8859-1, but followed by "t" it is not valid
    // UTF-8. The text comes out right only if the encoding declaration is obeyed.
    std::string dtd =
        dir.Write("sub/types.dtd", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                   "<!ELEMENT r (#PCDATA)>\n<!ENTITY e \"\xE9t\xE9\">\n"
                                   "<!ATTLIST r unit CDATA \"dB\">");
    std::string entity = dir.Write("text.ent", "external <b>bold</b>");
    TFetchParse p(false);
    p.Parse("<!DOCTYPE r SYSTEM \"" + dtd + "\" [<!ENTITY x SYSTEM \"" + entity +
            "\">]><r>&e; &x;</r>");
    ASSERT_TRUE(p.notFound.empty());
    TRvDocumentType* dt = p.document->GetDocumentType();
    EXPECT_NE(dt->GetElementDecl(u"r"), nullptr);
    EXPECT_EQ(p.Root()->GetAttribute(u"unit"), W(u"dB"));
    // The subset's text was decoded as its text declaration says; the
    // entity's markup became nodes after the text.
    TRiVEVText* text = p.Root()->GetFirstCharData();
    // The trailing space is the one between the two references. The text of x does not join this
    // node but starts a new one, "external ", and the b element follows it.
    EXPECT_EQ(text->Data(), W(u"\u00E9t\u00E9 "));
    ASSERT_NE(text->Next(), nullptr);
    EXPECT_EQ(text->Next()->GetValue(), W(u"external "));
    ASSERT_NE(p.Root()->GetFirstChild(), nullptr);
    EXPECT_EQ(p.Root()->GetFirstChild()->GetFirstCharData()->Data(), W(u"bold"));

    // Tried as written first, then lower-cased.
    std::string lower = dir.Write("dtd/my file.dtd", "<!ENTITY m \"found\">");
    // On a case-sensitive file system no file has this name. Lower-casing the full path leads to
    // the file written above, because the temporary folder's own path is already lower-case.
    std::string upper = dir.folder.File("dtd/My File.dtd");
    TFetchParse cased(false);
    cased.Parse("<!DOCTYPE r SYSTEM \"" + upper + "\"><r>&m;</r>");
    EXPECT_EQ(cased.Root()->GetFirstCharData()->Data(), W(u"found"));
    (void)lower;
}

// A parser told to resolve no external text reads nothing but its document:
// no external subset, no external entity, general or parameter, local or
// remote; a reference to such an entity stays as written, as an undeclared
// one does, and no file is reported as not found, since none was tried.
TEST(ExternalFetch, ExternalTextCanBeRefused) {
    TTempDir dir;
    const std::string dtd = dir.Write("refused.dtd", "<!ENTITY s \"SUBSET-TEXT\">"
                                                     "<!ATTLIST r unit CDATA \"dB\">");
    const std::string text = dir.Write("refused.ent", "ENTITY-TEXT");
    const std::string decls = dir.Write("refused.pe", "<!ENTITY p \"PARAMETER-TEXT\">");
    // Each reference in the root tests another route: x is an external general entity, s is
    // declared in the external subset, p is declared inside the external parameter entity d, and v
    // is an internal entity whose value refers to the external parameter entity t.
    const std::string xml = "<!DOCTYPE r SYSTEM \"" + dtd + "\" [<!ENTITY x SYSTEM \"" + text +
                            "\"><!ENTITY % d SYSTEM \"" + decls + "\">%d;<!ENTITY % t SYSTEM \"" +
                            text + "\"><!ENTITY v \"[%t;]\">]><r>&x;|&s;|&p;|&v;</r>";

    TFetchParse refused(false);
    refused.parser.SetResolveExternals(false);
    refused.Parse(xml);
    EXPECT_TRUE(refused.notFound.empty());
    TRvDocumentType* dt = refused.document->GetDocumentType();
    EXPECT_EQ(dt->GetEntityDecl(u"s"), nullptr);
    EXPECT_EQ(dt->GetEntityDecl(u"p"), nullptr);
    ASSERT_NE(dt->GetEntityDecl(u"x"), nullptr);
    // The declaration of x is part of the document itself, so it is kept, but marked unresolved
    // and without text. The entities s and p have no declaration at all, as the text declaring
    // them was never read.
    EXPECT_TRUE(dt->GetEntityDecl(u"x")->IsUnresolved());
    EXPECT_TRUE(dt->GetEntityDecl(u"x")->GetValue().IsEmpty());
    // The default value for unit is declared in the external subset, so without the subset the
    // attribute node does not exist.
    EXPECT_EQ(refused.Root()->GetAttributeNode(u"unit"), nullptr);
    // v is internal and is still replaced, giving "[%t;]"; just the reference inside its value
    // stays as written.
    EXPECT_EQ(refused.Root()->GetFirstCharData()->Data(), W(u"&x;|&s;|&p;|[%t;]"));
    // An external entity stays refused in an attribute value.
    TFetchParse attribute(false);
    attribute.parser.SetResolveExternals(false);
    // In element content the same reference is kept as text, but in an attribute value it ends the
    // parse with an error.
    EXPECT_THROW(
        attribute.Parse("<!DOCTYPE r [<!ENTITY x SYSTEM \"" + text + "\">]><r a=\"&x;\"/>"),
        ERiVEVParserError);

    // The same document with external text resolved, as by default.
    TFetchParse resolved(false);
    EXPECT_TRUE(resolved.parser.GetResolveExternals());
    resolved.Parse(xml);
    // The same four references, now replaced by their texts. For v, the parameter reference was
    // expanded inside the entity's value, which gives "[ENTITY-TEXT]".
    EXPECT_EQ(resolved.Root()->GetFirstCharData()->Data(),
              W(u"ENTITY-TEXT|SUBSET-TEXT|PARAMETER-TEXT|[ENTITY-TEXT]"));
    EXPECT_EQ(resolved.Root()->GetAttribute(u"unit"), W(u"dB"));
}

TEST(ExternalFetch, FailuresAndOnFileNotFound) {
    TTempDir dir;
    // A missing file: the declaration keeps no text and the event names the
    // lower-cased literal; the internal subset's entity is met first.
    TFetchParse missing(false);
    missing.Parse("<!DOCTYPE r SYSTEM \"/no/Such.dtd\" [<!ENTITY x SYSTEM \"/no/X.ent\">]>"
                  "<r>&x;</r>");
    // The order shows that the internal subset is processed before the external one. Both names
    // are lower-cased although the document has capitals in them.
    EXPECT_EQ(missing.notFound, (std::vector<std::string>{"/no/x.ent", "/no/such.dtd"}));
    // A reference to an entity whose file is missing adds no text, so the root has no text node.
    // This differs from refused external text, where the reference stays visible.
    EXPECT_EQ(missing.Root()->GetFirstCharData(), nullptr);

    TFetchParse empty(false);
    empty.Parse("<!DOCTYPE r SYSTEM \"\"><r/>");
    EXPECT_EQ(empty.notFound, (std::vector<std::string>{""}));

    // A URL with downloads off fails at once, without the event.
    TFetchParse offline(false);
    // The upper-case scheme has to be recognised as a URL too. Taken for a file name, it would be
    // tried on disk and reported through the event.
    offline.Parse("<!DOCTYPE r SYSTEM \"HTTP://127.0.0.1:9/x.dtd\"><r/>");
    EXPECT_TRUE(offline.notFound.empty());

    // An external parameter entity that includes itself is an error, not a loop.
    std::string self = dir.Write("self.ent", "<!ELEMENT a ANY> %s;");
    EXPECT_EQ(ParseError("<!DOCTYPE r [<!ENTITY % s SYSTEM \"" + self + "\"> %s;]><r/>").message,
              AnsiString("Parameter entity \"s\" refers to itself."));
    std::string general = dir.Write("g.ent", "a&g;b");
    EXPECT_EQ(ParseError("<!DOCTYPE r [<!ENTITY g SYSTEM \"" + general + "\">]><r>&g;</r>").message,
              AnsiString("Entity \"g\" refers to itself."));
    // Many declarations naming one large file stop at the expansion limit.
    std::string large = dir.Write("large.ent", std::string(3 * 1024 * 1024, 'x'));
    std::string many = "<!DOCTYPE r [";
    // Eight entities of 3 MiB make 24 MiB in total. The root refers to none of them, so the
    // declarations alone must count towards the limit.
    for (int i = 0; i < 8; ++i)
        many += "<!ENTITY e" + std::to_string(i) + " SYSTEM \"" + large + "\">";
    many += "]><r/>";
    // Pos counts from 1 and returns 0 when the text is not found.
    EXPECT_NE(ParseError(many).message.Pos("exceeds"), 0);
    // An error inside an external subset names its line there as the position.
    std::string broken = dir.Write("broken.dtd", "<!ELEMENT a ANY>\n\n<!ATTLIST a b FOO #IMPLIED>");
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("\n<!DOCTYPE r SYSTEM \"" + broken + "\"><r/>")};
    try {
        parser.Parse(&stream, document);
        ADD_FAILURE() << "no error";
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.Message, AnsiString("Unknown attribute type: \"FOO\"."));
        EXPECT_EQ(e.LineNumber, 2);
    }
}

TEST(ExternalFetch, DownloadsFromTheTestsOwnServer) {
    TTestServer server;
    server.Serve("/types.dtd", "<!ELEMENT r ANY><!ENTITY e \"from server\">");
    server.Serve("/text.ent", "entity text");
    // The resolver is asked with the public identifier in lower case: "-//Quarvel//Types" arrives
    // as "-//quarvel//types". The table compares the whole request target, so the query has to
    // match exactly.
    server.Serve("/cgi-bin/PUBLIC?-//quarvel//types", "<!ENTITY p \"public\">");
    // The Location is a bare path, so the client has to resolve it against the address it was sent
    // from.
    server.Serve("/moved", TTestServer::TReply{"HTTP/1.0 302 Found\r\nLocation: /types.dtd\r\n"
                                               "Content-Length: 0",
                                               ""});

    TFetchParse p(true);
    p.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + "/types.dtd\" [<!ENTITY x SYSTEM \"" +
            server.Base() + "/text.ent\">]><r>&e;, &x;</r>");
    EXPECT_TRUE(p.notFound.empty());
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"from server, entity text"));

    TFetchParse moved(true);
    moved.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + "/moved\"><r>&e;</r>");
    EXPECT_EQ(moved.Root()->GetFirstCharData()->Data(), W(u"from server"));

    // A public identifier goes to the resolver only when one is configured.
    std::size_t before = server.Requests().size();
    TFetchParse noResolver(true);
    noResolver.Parse("<!DOCTYPE r PUBLIC \"-//Quarvel//Types\" \"\"><r>&p;</r>");
    // The reference to p stays as written below, since nothing declared it.
    EXPECT_EQ(server.Requests().size(), before);
    EXPECT_EQ(noResolver.Root()->GetFirstCharData()->Data(), W(u"&p;"));
    TFetchParse resolved(true);
    // The resolver is given as host and port, without a scheme or a path.
    resolved.parser.SetPublicIdResolverHost(AnsiString(server.Host()));
    resolved.Parse("<!DOCTYPE r PUBLIC \"-//Quarvel//Types\" \"\"><r>&p;</r>");
    EXPECT_EQ(resolved.Root()->GetFirstCharData()->Data(), W(u"public"));

    // With downloads off (the default) nothing is requested.
    before = server.Requests().size();
    TFetchParse offline(false);
    offline.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + "/types.dtd\"><r/>");
    EXPECT_EQ(server.Requests().size(), before);
    // TFetchParse sets the download switch explicitly, so a parser left untouched is needed to
    // show what the default is.
    TRiVEVParser defaults(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<!DOCTYPE r SYSTEM \"" + server.Base() + "/types.dtd\"><r/>")};
    defaults.Parse(&stream, document);
    EXPECT_EQ(server.Requests().size(), before);
}

TEST(ExternalFetch, DownloadLimits) {
    TTestServer server;
    server.Serve("/stall", TTestServer::TReply{"", "", true});
    server.Serve("/big", std::string(64 * 1024, 'x'));
    // Without a Content-Length the end of the body is marked by closing the connection. The client
    // cannot reject this reply by its headers and has to count the bytes as they arrive.
    server.Serve("/big-unannounced",
                 TTestServer::TReply{"HTTP/1.0 200 OK", std::string(64 * 1024, 'y')});
    server.Serve("/to-file", TTestServer::TReply{"HTTP/1.0 302 Found\r\nLocation: file:///etc/"
                                                 "hostname\r\nContent-Length: 0",
                                                 ""});
    // Builds a chain from /loop0 to /loop7, where each path redirects to the next. Starting at
    // /loop0 takes seven redirects, and starting at /loop2 takes five.
    for (int i = 0; i < 7; ++i)
        server.Serve("/loop" + std::to_string(i),
                     TTestServer::TReply{"HTTP/1.0 302 Found\r\nLocation: /loop" +
                                             std::to_string(i + 1) + "\r\nContent-Length: 0",
                                         ""});
    server.Serve("/loop7", "<!ENTITY e \"end\">");
    // The body "gone" is there to show that the content of an error reply is not parsed as a
    // subset.
    server.Serve("/missing-ok",
                 TTestServer::TReply{"HTTP/1.0 404 Not Found\r\nContent-Length: 4", "gone"});

    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"server that stalls", "/stall"},
        {"more than the size limit, announced", "/big"},
        {"more than the size limit, not announced", "/big-unannounced"},
        {"redirect to a local file", "/to-file"},
        {"more than five redirects", "/loop0"},
        {"an error status", "/missing-ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFetchParse p(true);
        TFetchLimits limits;
        limits.TransferTimeoutMs = 500;
        // 1024 bytes is far below the 64 KiB bodies but leaves room for the short replies, so the
        // other cases fail for their own reasons and not because of their size.
        limits.MaxBytes = 1024;
        p.parser.SetFetchLimits(limits);
        p.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + c.path + "\"><r>&e;</r>");
        // A failed download does not stop the parse: it raises the event once and leaves the
        // document type without nodes.
        EXPECT_EQ(p.notFound.size(), 1u);
        EXPECT_EQ(p.document->GetDocumentType()->GetFirstNode(), nullptr);
    }
    // Five redirects are followed.
    TFetchParse five(true);
    // From /loop2 the redirects lead to 3, 4, 5, 6 and 7, exactly five, and the last path delivers
    // the entity.
    five.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + "/loop2\"><r>&e;</r>");
    EXPECT_EQ(five.Root()->GetFirstCharData()->Data(), W(u"end"));
}

// The download library is loaded when the first download is asked for.
// When it cannot be loaded, a download is a parser error that says so and
// names the address; nothing else changes: local files are read and a
// parser that may not download never asks for the library.
TEST(ExternalFetch, DownloadLibraryThatCannotBeLoaded) {
    TTestServer server;
    server.Serve("/types.dtd", "<!ENTITY e \"from server\">");
    server.Serve("/cgi-bin/PUBLIC?-//quarvel//types", "<!ENTITY e \"public\">");
    TTempDir dir;
    const std::string local = dir.Write("local.dtd", "<!ENTITY e \"local\">");
    const std::string library = xmldownload::LibraryName();
    // The library name is shared by the whole process. Restoring it in a destructor also covers an
    // early exit from the test, so later tests do not inherit a name that cannot be loaded.
    struct TRestore {
        std::string name;
        ~TRestore() { xmldownload::SetLibraryName(name); }
    } restore{library};

    struct Case {
        const char* name;
        const char* library;
        const char* reason;
    };
    // The first library fails on opening. The second one opens but lacks the curl functions, so
    // the failure comes from looking up a symbol. The reasons are the dynamic loader's own words.
    const Case cases[] = {
        {"no such file", "libqv-no-such-download.so.0", "cannot open shared object file"},
        {"a library without the entry points", "libm.so.6", "undefined symbol: curl_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmldownload::SetLibraryName(c.library);
        const std::size_t requests = server.Requests().size();

        TRiVEVParser parser(nullptr);
        parser.SetRetrieveInternetURI(true);
        const std::string address = server.Base() + "/types.dtd";
        xmltest::TParseFailure failure = ParseError(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + address + "\"><r>&e;</r>", &parser);
        const std::string message = failure.message.std_str();
        // rfind with position 0 can match at the start and nowhere else, so this checks that the
        // message begins with the text.
        EXPECT_EQ(message.rfind("The download library could not be loaded (", 0), 0u) << message;
        EXPECT_NE(message.find(c.library), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + address + "\" cannot be fetched."), std::string::npos)
            << message;
        EXPECT_EQ(failure.line, 2);

        // A public identifier sent to the resolver is a download too.
        parser.SetPublicIdResolverHost(AnsiString(server.Host()));
        EXPECT_NE(ParseError("<!DOCTYPE r PUBLIC \"-//Quarvel//Types\" \"\"><r>&e;</r>", &parser)
                      .message.Pos("download library"),
                  0);
        // Neither of the two failed parses reached the server.
        EXPECT_EQ(server.Requests().size(), requests);
        AnsiString canonical;
        // Normalizing needs the library as well: a well-formed address is turned down while the
        // library cannot be loaded.
        EXPECT_FALSE(TRvExternalNode::NormalizeURL(address, canonical));

        // A local file needs no library, and a parser that may not download
        // never asks for it.
        TFetchParse fromFile(true);
        // Downloads are allowed for this parser, so the result shows that the permission alone
        // does not load the library; a remote address would.
        fromFile.Parse("<!DOCTYPE r SYSTEM \"" + local + "\"><r>&e;</r>");
        EXPECT_EQ(fromFile.Root()->GetFirstCharData()->Data(), W(u"local"));
        TFetchParse offline(false);
        offline.Parse("<!DOCTYPE r SYSTEM \"" + address + "\"><r>&e;</r>");
        EXPECT_TRUE(offline.notFound.empty());
        EXPECT_EQ(offline.Root()->GetFirstCharData()->Data(), W(u"&e;"));
    }

    // Named again, the library loads and the download succeeds.
    xmldownload::SetLibraryName(library);
    TFetchParse p(true);
    p.Parse("<!DOCTYPE r SYSTEM \"" + server.Base() + "/types.dtd\"><r>&e;</r>");
    EXPECT_TRUE(p.notFound.empty());
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"from server"));
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so this proves
    // that the download loaded it without loading it here. A successful call adds a reference,
    // which dlclose gives back.
    void* loaded = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << library;
    if (loaded)
        dlclose(loaded);
}

TEST(ExternalFetch, NormalizeURL) {
    AnsiString canonical;
    // Spaces at both ends are dropped, and a run of spaces inside becomes a single underscore: "a
    // b" turns into "a_b" and "c d" into "c_d".
    EXPECT_TRUE(TRvExternalNode::NormalizeURL("  http://127.0.0.1/a  b/c d  ", canonical));
    EXPECT_EQ(canonical, AnsiString("http://127.0.0.1/a_b/c_d"));
    // Nothing but spaces counts as success with an empty result, not as a malformed address.
    EXPECT_TRUE(TRvExternalNode::NormalizeURL("   ", canonical));
    EXPECT_TRUE(canonical.IsEmpty());
    // Rejected because there is no scheme; the next address is rejected because the bracket around
    // its host is never closed.
    EXPECT_FALSE(TRvExternalNode::NormalizeURL("no scheme at all", canonical));
    EXPECT_FALSE(TRvExternalNode::NormalizeURL("http://[bad/", canonical));
}
