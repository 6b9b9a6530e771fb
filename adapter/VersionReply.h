#pragma once
#include <string>

// The boot ROM's version text in the reply to "site version": what stands
// between the first "Boot:" and the next double quote. "v0.0 " when the
// reply holds no such text, or is too long for the adapter's reply buffer.
std::string BootRomVersionText(const std::string& reply);
