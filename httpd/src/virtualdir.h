// Virtual folders: alias names under which real folders are served, built from the
// configuration store by the router object and mapped by the file server.
#pragma once

// Builds the folder lists (once; gfIsInit marks them built).
void InitFileDir();
// Frees the folder lists and clears gfIsInit.
void FreeFileDir();
// Translates a URL path and maps a virtual folder to its real folder, in place (path
// holds 4096 bytes). Answers true when a virtual folder matched.
bool MapVirtualPath(char* path);

extern bool gfIsInit;
