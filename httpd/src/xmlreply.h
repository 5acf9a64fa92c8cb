// The shape every XML message of the module shares.
#pragma once

#include <stdint.h>

class TiXmlDocument;
class TiXmlElement;

// Adds the declaration ("1.0", "iso-8859-1") and the root element with its comment as
// first child; answers the root.
TiXmlElement* XmlMessageRoot(TiXmlDocument& doc, const char* root, const char* comment);
// Hands the document's text out as a YMAlloc body (text and its zero); length is the
// text's length. An empty text or a failed allocation gives no body and length 0.
void XmlReply(TiXmlDocument& doc, char*& body, unsigned int& length);
// A time-code element: attribute Value the value in decimal, attribute TcType the type's
// name, as text the value as time code of the type (type 0: in decimal).
void XmlTimeCode(TiXmlElement* parent, const char* tag, int64_t value, uint32_t type, const char* typeName);
