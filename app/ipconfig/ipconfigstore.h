// A channel's IP video values in the configuration store, under
// "QEL\Internal<channel>\IpConfig".
#pragma once

#include <QString>

// "QEL\Internal%1\IpConfig" with the channel number in decimal.
QString channelIpKeyName(int channel);

// Writes one value of the channel; does not save the store. A text goes in as UTF-8; a
// number is the text read as an unsigned decimal, cut to its low 32 bits (0 when the
// text is not a number).
void setCfgValue(const char* name, QString value, bool isString, int channel);

// Reads one value of the channel as text: a text (UTF-8, up to 4095 bytes), or a number
// in unsigned decimal. A value the store does not hold reads "" or "0". The last
// argument has no effect.
QString cfgValue(const char* name, bool isString, int channel, bool = false);
