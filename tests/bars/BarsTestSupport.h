#pragma once
// What the toolbar library's tests share: the row window (a bar window that
// places its visible links' controls left to right, painted as a toolbar
// row) and small helpers.

#include "bars/Qbbar.h"

#include "platform/gui/LayerTest.h"

// ---- i37-model ----
// ---- end i37-model ----

// ---- i37-items ----
#include <gtest/gtest.h>

#include <memory>

// A form with its bar manager, built on a fresh layer for each test.
class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        manager_ = new TqbBarManager(form_.get());
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    std::unique_ptr<TForm> form_;
    TqbBarManager* manager_ = nullptr;
};
// ---- end i37-items ----

// ---- i37-win ----
// ---- end i37-win ----

// ---- i37-plat ----
// ---- end i37-plat ----
