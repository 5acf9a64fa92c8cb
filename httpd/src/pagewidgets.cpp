// The HTML controls that the generated pages embed.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "httprequest.h"
#include "httpserver.h"
#include "qel.h"

// Builds HTML fragments as strings for a page to insert. The builders take a link prefix and
// append parameters that start with "&", so the prefix must already contain the "?" of its query;
// a null prefix counts as empty. Both drop-downs navigate by script to the chosen option's value,
// and preselect from m_dwChannel or that channel's clip mode.
std::string htmlText(const char* text) {
  if (!text) return std::string();
  // The longest entity is six bytes.
  std::vector<char> out(strlen(text) * 6 + 1);
  // Text made wholly of escaped characters still fits: three characters get 19 bytes, 18 for
  // entities and one for the terminating zero.
  html_escape(text, out.data(), out.size());
  return out.data();
}

std::string CMyHttpClient::AddChannelSelect(const char* base) {
  const std::string link = base ? base : "";
  std::string html =
      "\n<FORM NAME=\"QELSelects\">\n <SELECT id=channel name=channel "
      "OnChange=document.location=document.QELSelects.channel.options[document.QELSelects.channel."
      "selectedIndex].value> ";
  const int count = qelGetMaxChannels();
  for (int i = 0; i < count; i++) {
    // Zeroed on each pass, so a channel whose name is not filled in gets an empty label, not the
    // previous channel's.
    char name[4096] = {};
    qelGetChannelName(static_cast<uint32_t>(i), name, sizeof name);
    name[sizeof name - 1] = 0;
    html += static_cast<uint32_t>(i) == m_dwChannel ? "\n  <OPTION selected value=\"" : "\n  <OPTION value=\"";
    // With base "/p?a=1" and i = 2 the value becomes "/p?a=1&setchannel=2".
    html += link + "&setchannel=" + std::to_string(i) + "\">" + htmlText(name) + "</OPTION>";
  }
  html += "\n</SELECT></FORM>";
  return html;
}

std::string CMyHttpClient::AddModeSelect(const char* base) {
  const std::string link = base ? base : "";
  const int32_t mode = qelGetClipMode(m_dwChannel);
  // Rows are in display order and matched by their mode field, not by index; a mode outside 0 to 2
  // marks no option as selected.
  static const struct {
    int32_t mode;
    const char* closing;
  } kModes[] = {
      {1, "&mode=1\">VTR TC Mode</OPTION>"},
      {0, "&mode=0\">Server Mode</OPTION>"},
      {2, "&mode=2\">Single Mode</OPTION>"},
  };
  std::string html =
      "<FORM NAME=\"QELMode\">\n<SELECT id=mode name=mode "
      "OnChange=document.location=document.QELMode.mode.options[document.QELMode.mode.selectedIndex].value> ";
  for (const auto& m : kModes) {
    html += mode == m.mode ? "\n <OPTION selected value=\"" : "\n <OPTION value=\"";
    html += link + m.closing;
  }
  html += "\n</SELECT>\n</FORM>";
  return html;
}

std::string CMyHttpClient::AddSmallTransport(const char* base) {
  // Each entry finishes the href that the loop below opens, so it must start with the parameters
  // and close both the quote and the anchor.
  static const char* const kLinks[] = {
      "&seek=-5:00\"><IMG width=18 height=18 alt=\"Back 5 Seconds\" src=\"Graphics/qel_prev.gif\"></A>",
      "&speed=-65520&play\"><IMG width=18 height=18 alt=\"Reverse Play\" src=\"Graphics/qel_rplay.gif\"></A>",
      "&seek=0\"><IMG width=18 height=18 alt=\"Stop RTZ\" src=\"Graphics/qel_stop.gif\"></A>",
      "&pause\"><IMG width=18 height=18 alt=\"Pause\" src=\"Graphics/qel_pause.gif\"></A>",
      "&play\"><IMG width=18 height=18 alt=\"Play\" src=\"Graphics/qel_play.gif\"></A>",
      "&seek=+5:00\"><IMG width=18 height=18 alt=\"Forward 5 Seconds\" src=\"Graphics/qel_next.gif\"></A>",
  };
  const std::string link = base ? base : "";
  std::string html;
  for (const char* text : kLinks) html += "\n<A HREF=\"" + link + text;
  return html;
}
