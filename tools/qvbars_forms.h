#pragma once
// The forms qvbars shows besides its demonstration form, each driven by
// commands read from standard input.

// qvbars --form menus: exit status 0, or 1 when a command failed.
int RunMenusForm();
