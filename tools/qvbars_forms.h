#pragma once
// The forms qvbars shows besides its demonstration form, each driven by
// commands read from standard input.

// qvbars --form menus: exit status 0, or 1 when a command failed.
int RunMenusForm();

// qvbars --form items [--locale en|de]: the form "items" driven by the
// commands of "menus" and its own (qvbars_items.cpp); the locale's date,
// number and week conventions from the preset (default "en").
int RunItemsForm(const char* locale);

// The parts of qvbars_items.cpp the command interpreter of "menus" calls
// for the form "items".
class TForm;
class TqbBar;
class TqbBarManager;
#include <string>
// Builds the form's items and bars; answers the manager.
TqbBarManager* PopulateItemsForm(TForm* form);
// 1 when the command ran, 0 when it failed (its error printed), -1 when
// it is none of the form's own.
int RunItemsCommand(TForm* form, TqbBarManager* manager, const std::string& verb,
                    const std::string& rest);
// "drop NAME L,T WxH" per open drop-down window.
void ReportItemsDrops(TForm* form);

// A bar as the forms print it: "bar CAPTION dsTop row R col C L,T,R,B",
// "bar CAPTION dsNone L,T,R,B client WxH" or "bar CAPTION hidden" (the
// window's rectangle on the screen).
std::string BarLine(TqbBar* bar);
