#pragma once
// CProperties: an ordered set of named text values (the features of a parse
// node, the features handed to the word-form callback). Names compare exactly;
// an empty value is never stored, so an empty value and a missing name read
// the same.

#include "include/Containers.h"
#include "include/Str.h"

class CProperties {
 public:
  NV_TASK_ALLOCATED

  CProperties() noexcept = default;
  CProperties(const CProperties& other) = default;
  CProperties(CProperties&& other) noexcept = default;
  ~CProperties() = default;
  CProperties& operator=(const CProperties& other);
  CProperties& operator=(CProperties&& other) noexcept = default;

  int Count() const { return names.count; }

  // The value of the first entry with that name; the empty text when none.
  CStr Get(const char* name) const;
  CStr Get(const CStr& name) const;
  int Has(const char* name) const { return Index(name) >= 0 ? 1 : 0; }
  int Has(const CStr& name) const { return Index(name) >= 0 ? 1 : 0; }

  // -1 for an empty value (nothing changes); else the entry's index, a new
  // entry appended, an existing value replaced only when `overwrite` is set.
  int Set(const char* name, const char* value, int overwrite);
  int Set(const CStr& name, const CStr& value, int overwrite);
  // Appends without looking for the name, for a caller that has just found it
  // missing; -1 for an empty value, else the new entry's index.
  int Add(const CStr& name, const CStr& value);
  void Remove(const char* name);
  // Set of every entry of `other` in its order; returns other's count.
  int Merge(const CProperties& other, int overwrite);
  void Clear();

  // Index of the first entry of that name, or -1.
  int Index(const char* name) const;
  int Index(const CStr& name) const;

  TVector<CStr> names;
  TVector<CStr> values;
};
