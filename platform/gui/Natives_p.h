#pragma once
// Internal to platform/gui: the machinery shared by the built-in control
// classes whose procedure owns a toolkit widget. The widget is a direct
// child of the host, placed over its window and masked by the window's
// visible region, so layer windows above or inside it show. Mouse and key
// messages reaching the class procedure are replayed to the widget; its
// signals come back as the control's notifications. Each class procedure
// lives in a file of its own (NativeEdit.cpp, NativeTab.cpp...) and is
// listed in the class table of Natives.cpp.

#include "LayerInternal.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <unordered_map>

namespace winlayer::natives {

struct Native {
    HWND hwnd = nullptr;
    QPointer<QWidget> widget;
    QPointer<QWidget> pressTarget; // one child gets everything from press to release
    bool replaying = false;
    bool edit = false;
};

std::unordered_map<HWND, Native>& Natives();
Native* NativeOf(HWND hwnd);
// Registers widget as hwnd's native and places it.
Native& Adopt(HWND hwnd, QWidget* widget);
int Scale();

// Sends a notification to the parent: at once during a replay to this
// native (the user's action); otherwise (the widget's own doing, such as an
// input method's or a timer's) it is sent later from the toolkit's queue,
// inside the dispatch barrier, as long as both windows live.
void Notify(Native& n, UINT msg, WPARAM wParam, LPARAM lParam);
void Place(Native& n);
QPoint WidgetPoint(const Native& n, LPARAM lParam);
void ReplayMouse(Native& n, UINT msg, WPARAM wParam, LPARAM lParam);
void ReplayWheel(Native& n, WPARAM wParam, LPARAM lParam);
// Keys are replayed without text; WM_CHAR carries it, so a character a
// handler swallowed never reaches the widget.
void ReplayKey(Native& n, UINT msg, WPARAM wParam);

std::string Utf8Of(const QString& s);
// Bytes to display text: UTF-8 when valid with a byte above 0x7F, else
// Windows-1252 (as Latin-1 here, which covers what an edit receives).
QString TextOf(const char* bytes);

// Mouse, focus, placing, enabling and destruction, common to every native
// class; handled is false for any other message.
LRESULT CommonMessage(Native& n, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

// The class procedures.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace winlayer::natives
