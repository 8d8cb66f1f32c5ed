#pragma once
// What the test programs of every module share: failure printers for the
// layer's strings, a fixture for the number format, stream and file helpers,
// a recorder of message boxes and a guard for the process's numeric locale.
// Every test program links the library (qv_add_test); it needs only the
// runtime layer. TestTrees.h (data trees) and PixelTools.h (reading drawn
// pixels) beside it are header only, for the programs that link what they use.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WideString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Failures show the text, not the bytes of the object: an AnsiString as its
// bytes, a WideString with every character outside printable ASCII escaped.
void PrintTo(const AnsiString& text, std::ostream* os);
void PrintTo(const WideString& text, std::ostream* os);

namespace qvtest {

// FormatSettings is program-wide: every test of a fixture derived from this
// one starts with a full stop as the decimal separator and gets the settings
// put back afterwards, whatever it changed.
class FullStopDecimals : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        FormatSettings.DecimalSeparator = '.';
    }
    void TearDown() override { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

// Everything the stream holds, whatever its position.
std::vector<uint8_t> StreamBytes(TMemoryStream& stream);

// Replaces the stream's content with the bytes and rewinds it.
void LoadStream(TMemoryStream& stream, const std::vector<uint8_t>& bytes);

// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The same as bytes.
std::vector<uint8_t> ReadBytes(const std::string& path);

// Replaces the file's content with the bytes; false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// True for any existing file system entry of that name.
bool PathExists(const std::string& path);

// Runs the script under the system's python3 with the arguments, each
// passed as one word, output as UTF-8; answers what it printed on either
// stream and sets `status` to its exit status (-1 when it did not start).
// Outside readers of the files we write (openpyxl, python-docx) run so.
std::string RunPython3(const std::string& script, const std::vector<std::string>& args,
                       int& status);
// The same for a script without arguments whose output alone tells how it
// went (a failing script leaves its traceback there): one that ends with a
// status other than 0 and prints nothing answers that status, so it never
// passes for a quiet success.
std::string RunPython3(const std::string& script);

// A new empty folder under the test's temporary directory, removed with
// everything in it when the guard goes. Its own name has no capitals.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of an entry of the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file holding the bytes, alone in a new folder that goes with the guard.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& name = "file");

    const std::string& Path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

// Records what ShowMessage shows while it lives, and puts the previous handler
// back afterwards.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<AnsiString> shown;

private:
    TShowMessageHandler previous_;
};

// The name of an installed locale with a comma as its decimal point, or null
// when none is installed.
const char* CommaLocaleName();

// Sets the process's numeric locale (LC_NUMERIC) while it lives and puts the
// previous one back afterwards; with a null name it only puts it back. Set()
// tells whether the named locale was taken.
class NumericLocale {
public:
    explicit NumericLocale(const char* name);
    ~NumericLocale();
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;

    bool Set() const { return set_; }

private:
    std::string saved_;
    bool set_ = false;
};

} // namespace qvtest
