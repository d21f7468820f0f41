/*
 * Keeps named values in two parallel vectors, where entry i is names[i] with values[i], so
 * whatever adds or removes an entry has to change both. Lookups go through Index, a linear search
 * that returns the first match; Add can therefore store a second entry of the same name that stays
 * hidden behind the first.
 */
#include "include/Properties.h"

#include <cstring>
#include <new>

CProperties& CProperties::operator=(const CProperties& other) {
  if (this == &other) return *this;
  // Both copies are made before either member changes, so an exception while copying leaves the
  // old set whole.
  TVector<CStr> newNames(other.names);
  TVector<CStr> newValues(other.values);
  names = std::move(newNames);
  values = std::move(newValues);
  return *this;
}

// Feature names are short and differ mostly in their first letters, so the
// bytes are compared here rather than through a call per candidate.
int CProperties::Index(const char* name) const {
  if (name == nullptr || *name == 0) return Index(CStr());
  for (int i = 0; i < names.count; ++i) {
    const char* text = names.items[i].Text();
    if (text[0] != name[0]) continue;
    int k = 1;
    while (text[k] == name[k] && name[k] != 0) ++k;
    // Equal here means both texts ended together: "Num" against "Number" stops at k = 3 with 0
    // against 'b', no match.
    if (text[k] == name[k]) return i;
  }
  return -1;
}

// Most names share one frozen block per text, so the block decides at once; a
// length or first letter that differs rules out the rest.
int CProperties::Index(const CStr& name) const {
  const int length = name.Length();
  const char* text = name.Text();
  for (int i = 0; i < names.count; ++i) {
    const CStr& other = names.items[i];
    if (other.Length() != length) continue;
    const char* otherText = other.Text();
    if (otherText == text || (otherText[0] == text[0] && std::memcmp(otherText, text, static_cast<std::size_t>(length)) == 0))
      return i;
  }
  return -1;
}

CStr CProperties::Get(const char* name) const {
  int i = Index(name);
  return i >= 0 ? values.items[i] : CStr();
}

CStr CProperties::Get(const CStr& name) const {
  int i = Index(name);
  return i >= 0 ? values.items[i] : CStr();
}

namespace {
int Append(TVector<CStr>& names, TVector<CStr>& values, const CStr& name, const CStr& value) {
  int index = names.Append(name);
  try {
    values.Append(value);
  } catch (...) {
    // Takes the name out again, or the later entries would pair with the wrong values.
    names.Remove(index, 1);
    throw;
  }
  return index;
}
}  // namespace

int CProperties::Set(const char* name, const char* value, int overwrite) {
  if (value == nullptr || *value == 0) return -1;
  int i = Index(name);
  if (i < 0) return Append(names, values, CStr::Common(name), CStr::Common(value));
  if (overwrite != 0) values.items[i] = CStr::Common(value);
  return i;
}

int CProperties::Set(const CStr& name, const CStr& value, int overwrite) {
  if (value.IsEmpty()) return -1;
  int i = Index(name);
  if (i < 0) return Append(names, values, name, value);
  if (overwrite != 0) values.items[i] = value;
  return i;
}

int CProperties::Add(const CStr& name, const CStr& value) {
  if (value.IsEmpty()) return -1;
  return Append(names, values, name, value);
}

void CProperties::Remove(const char* name) {
  int i = Index(name);
  if (i < 0) return;
  // Only the first entry goes; a duplicate behind it becomes the one found.
  names.Remove(i, 1);
  values.Remove(i, 1);
}

int CProperties::Merge(const CProperties& other, int overwrite) {
  int n = other.names.count;
  // With duplicates, merging into itself could overwrite the first value with a later one.
  if (&other == this) {
    return n;
  }
  for (int i = 0; i < n; ++i) Set(other.names.items[i], other.values.items[i], overwrite);
  return n;
}

void CProperties::Clear() {
  values = TVector<CStr>();
  names = TVector<CStr>();
}
