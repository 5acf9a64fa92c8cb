// Configuration store: a tree of key paths ("QEL\Internal0") with named 32-bit and
// string values, kept in a text file and saved atomically.
//
// The store file is $ORLIVEX_CONFIG when set, otherwise "qelconfig.txt" in the user's
// configuration folder (ymOSGetConfigDir). Instance -1 is that store; ymCFGOpen opens
// any other file as a further instance.
#pragma once

#include "ymtypes.h"

// Reads (write = 0) or writes (write = 1) one 32-bit value. Answers 0 on success, -1
// when a read finds no 32-bit value of that name or the instance is not open.
YM_API int ymCFGValueDword(int instance, const char* key, const char* name, uint32_t* value, int write);

// Reads or writes one string value.
// Read: *length gives the room of buffer; the text is copied (cut to room - 1 bytes)
// and terminated, and *length receives the full length of the stored text without its
// terminating zero. A null buffer only answers the length. A failed read leaves the
// buffer as it was and answers -1.
// Write: *length is the number of bytes of buffer to store (no terminating zero needed).
YM_API int ymCFGValueString(int instance, const char* key, const char* name, char* buffer, uint32_t* length, int write);

// Writes the store to its file when it has changed (temporary file, then rename).
// Answers 0 on success, -1 when the file cannot be written.
YM_API int ymCFGSave(int instance, int reserved1, int reserved2);

// Closes an instance, saving it first when save is non-zero. The next access to
// instance -1 loads the store file again.
YM_API int ymCFGClose(int instance, int save);

// Opens a configuration file as a further instance; answers the instance (>= 1) or
// -1 when the file cannot be read. Its keys are the "[section]" headings of the file.
YM_API int ymCFGOpen(const char* path, int flags);

// Value types answered by ymCFGGetNext.
#define YMCFG_TYPE_DWORD 0
#define YMCFG_TYPE_STRING 1

// Enumerates the values of a key: index counts from 0. Copies the value's name into
// name (room nameRoom, terminated) and answers its type in *type. Answers 0 while a
// value exists, -1 after the last one.
YM_API int ymCFGGetNext(int instance, const char* key, int index, char* name, uint32_t nameRoom, uint32_t* type);

// Answers 1 when key has at least one sub-key, 0 otherwise.
YM_API int ymCFGHasSubKey(int instance, const char* key);

// Answers 1 when key exists: it holds a value or has a sub-key. 0 otherwise.
YM_API int ymCFGKeyExists(int instance, const char* key);
