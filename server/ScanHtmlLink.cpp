// Link rewriting: addresses of pages that a reader follows (links, frames,
// a refresh's target) are sent through the redirect address, so that the next
// page is translated too; addresses of images, styles and other sites' schemes
// are left alone. Apart from the tag reader because it works on a value once
// read, with the base folder and site that relative addresses need.
#include "server/ScanHtml.h"

#include "server/HtmlChars.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

using namespace html;

namespace {

const char* const PageExtensionTable[] = {".asp", ".cfm", ".cgi",  ".dll",   ".epl", ".exe", ".htm",  ".html",
                                          ".ixe", ".js",  ".jsp",  ".ng",    ".pbk", ".phl", ".php",  ".php3",
                                          ".phtm", ".phtml", ".pl", ".shl",  ".shtm", ".shtml", ".tin", ".xp"};

bool InTable(const char* const* table, std::size_t n, const std::string& name) {
  return std::binary_search(table, table + n, name,
                            [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

std::string EscapeAttribute(const CStr& text) {
  std::string out;
  for (int i = 0; i < text.Length(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

void CScanHtml::SetRedirect(const CStr& baseUrl, const CStr& redirect) {
  redirectUrl = EscapeAttribute(redirect).c_str();
  SetBase(baseUrl);
  // Escape the client's address: it lands inside the page's markup.
  redirectBase = redirectUrl + EscapeAttribute(base).c_str();
  redirectSite = redirectUrl + EscapeAttribute(site).c_str();
  baseLine = baseUrl;
}

bool CScanHtml::RewriteLinkValue(const std::string& value, std::string& quoted) {
  CStr url = value.c_str();
  int done = 0;
  if (attributeKind == EAttribute::kContent) {
    // Only a refresh's target, after "URL=", is an address.
    if (refresh) {
      int at = -1;
      for (const char* key : {"URL=", "url=", "Url="}) {
        at = url.Find(key);
        if (at >= 0) break;
      }
      if (at >= 0) {
        int from = at + 4;
        int to = from;
        while (to < url.Length() && !IsBlank(url[to])) ++to;
        CStr address = url.Mid(from, to - from);
        if (RewriteUrl(address, 1)) {
          url.Replace(from, to - from, address);
          done = 1;
        }
      }
    }
  } else {
    done = RewriteUrl(url, 0);
  }
  if (!done) return false;
  quoted.assign(1, '"');
  for (int i = 0; i < url.Length(); ++i) {
    if (url[i] == '"')
      quoted += "&quot;";
    else
      quoted.push_back(url[i]);
  }
  quoted.push_back('"');
  return true;
}

void CScanHtml::SetBase(const CStr& url) {
  int cut = static_cast<int>(std::strcspn(url.Text(), "#;?"));
  base = url.Mid(0, cut);
  site = base;
  int scheme = site.Find("://");
  bool hasPath = false;
  if (scheme >= 0) {
    int slash = site.Find('/', scheme + 3);
    if (slash >= 0) {
      site = site.Mid(0, slash);
      hasPath = true;
    }
  }
  int last = base.ReverseFind('/');
  if (scheme >= 0 && !hasPath) {
    // A bare site: its folder is its root.
    base += "/";
  } else if (last >= 0 && last != base.Length() - 1) {
    base = base.Mid(0, last + 1);
  }
  redirectBase = redirectUrl + base;
  redirectSite = redirectUrl + site;
}

int CScanHtml::RewriteUrl(CStr& url, int force) {
  const char* u = url.Text();
  int n = url.Length();
  if (n > 0 && u[0] == '#') return 0;
  bool pageLike = std::strpbrk(u, "#;?&=") != nullptr;
  bool absolute = false;
  int colon = url.Find(':');
  if (colon >= 0) {
    bool scheme = true;
    for (int i = 0; i < colon && scheme; ++i) {
      char c = u[i];
      scheme = IsAlnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (scheme) {
      if (colon != 4 || std::strncmp(u, "http", 4) != 0) return 0;
      absolute = true;
      if (!pageLike) pageLike = url.Find('/', 7) < 0;
    }
  }
  // A protocol-relative address names another site: left as it is.
  if (!absolute && n > 1 && u[0] == '/' && u[1] == '/') return 0;
  const bool allowed =
      force || attributeKind == EAttribute::kCite || attributeKind == EAttribute::kLongdesc ||
      (attributeKind == EAttribute::kHref && (tagKind == ETag::kA || tagKind == ETag::kArea || tagKind == ETag::kBase)) ||
      (attributeKind == EAttribute::kSrc && (tagKind == ETag::kFrame || tagKind == ETag::kIframe));
  if (!allowed) return 0;
  if (!pageLike) {
    int last = -1;
    for (int i = 0; i < n; ++i)
      if (u[i] == '.' || u[i] == '/' || u[i] == '\\') last = i;
    if (last >= 0 && u[last] == '.')
      pageLike = InTable(PageExtensionTable, std::size(PageExtensionTable), std::string(u + last));
    else
      pageLike = true;
  }
  if (!pageLike) return 0;
  if (absolute) {
    if (tagKind == ETag::kBase) {
      SetBase(url);
      return 0;
    }
    url = redirectUrl + url;
    return 1;
  }
  url = (u[0] == '/' ? redirectSite : redirectBase) + url;
  return 1;
}
