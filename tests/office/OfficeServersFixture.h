// The suite of the office servers' tests: each test's servers registered,
// a clipboard in memory, a scripted shell and a folder of its own. The
// spreadsheet's and the word processor's tests both run under it, and a
// suite has one fixture class, so it lives here.

#pragma once

#include "office/OfficeServers.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

class OfficeServers : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOfficeServers();
        previousClipboard_ = SetClipboardBackend(MakeMemoryClipboard());
        shell_ = std::make_shared<ScriptedShell>();
        previousShell_ = SetShellService(shell_);
        dir_ = std::filesystem::temp_directory_path() /
               ("office_tests_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        SetShellService(previousShell_);
        SetClipboardBackend(previousClipboard_);
        UnregisterOfficeServers();
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A new application with one new workbook; its first sheet.
    Variant NewSheet(Variant& app) {
        app = CreateOleObject("Excel.Application");
        app.OlePropertySet("SheetsInNewWorkbook", 1);
        app.OlePropertyGet("Workbooks").OleFunction("Add");
        return app.OlePropertyGet("ActiveSheet");
    }

    // Expects the call to raise EOleException whose message holds `part`.
    template <typename Call> void ExpectRefused(Call call, const std::string& part) {
        try {
            call();
            ADD_FAILURE() << "no error; expected one about " << part;
        } catch (const EOleException& e) {
            EXPECT_NE(std::string(e.Message.c_str()).find(part), std::string::npos)
                << e.Message.c_str();
        }
    }

    // Expects opening the workbook at `path` to raise EOleException whose
    // message names the file first and then holds `cause`.
    template <typename Call>
    void ExpectWorkbookRefused(Call call, const std::string& path, const std::string& cause) {
        try {
            call();
            ADD_FAILURE() << "no error; expected one about " << cause;
        } catch (const EOleException& e) {
            const std::string message = e.Message.c_str();
            EXPECT_EQ(message.rfind("The workbook " + path + " cannot be read: ", 0), 0u)
                << message;
            EXPECT_NE(message.find(cause), std::string::npos) << message;
        }
    }

    std::filesystem::path dir_;
    std::shared_ptr<ScriptedShell> shell_;
    std::shared_ptr<ShellService> previousShell_;
    std::shared_ptr<ClipboardBackend> previousClipboard_;
};
