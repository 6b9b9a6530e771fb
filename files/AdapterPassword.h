#pragma once
#include <string>
#include <string_view>

// The administrator's password goes to the adapter on an FTP command line of
// its own ("PASS <password>" and CR LF). A line break in it would end that
// line early and put what follows on the wire as a command of its own
// ("site ffs format"), and any other control character has no place in a
// password and could do harm wherever the password is shown or logged. So a
// password that holds one is refused wherever it enters the program (the
// environment, a password file, the prompt, the fleet file's column, the
// wizard's field), once more by the verification that both faces run, and a
// last time by the FTP layer before the login: nothing is sent.
//
// Control characters here: C0 (below 0x20, TAB, CR and LF among them), DEL,
// and C1 (U+0080 to U+009F) written in UTF-8.

// Empty when the password may go to the adapter; else what is wrong with
// it, naming the kind of character and never the password itself.
std::string AdapterPasswordProblem(std::string_view password);
