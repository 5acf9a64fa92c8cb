// One fuzz input through the request handling, without a listener: the bytes are
// the whole request as a client would send it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Runs the input through server() over a local socket pair against a small
// document root made on first use; answers the bytes the server sent back.
std::string httpdFuzzRequest(const uint8_t* data, size_t size);
