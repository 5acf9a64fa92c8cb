// The description of one folder entry or file as child elements of a FileDir reply.
#pragma once

// Writes the entry's elements under parent (a TiXmlElement): locator and path, and
// unless isEndOfList, its name, kind, picon, size and media type. Always 1.
int FillXMLFileInfo(char* path, char* name, bool isDirEntry, bool isEndOfList, bool extended, void* parent,
                    unsigned int count);
