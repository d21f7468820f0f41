/*
 * Converts translation conditions between their stored text and SCondition records, looking names
 * up in the given meta frames. Both directions rely on the same set of name-ending characters: the
 * reader cuts names there and the writer rejects names containing them. On failure they differ:
 * the reader keeps the conditions already finished, while the writer gives up the whole text.
 */
#include "dictionary/Conditions.h"

#include <cstdlib>
#include <string>

namespace nvdic {

namespace {

constexpr short kByName = static_cast<short>(0x8000);

bool EndsName(char c) { return c == 0 || c == ' ' || c == '&' || c == '|'; }

// A decimal number with an optional sign; no digits read as 0.
LONG ReadNumber(const char*& p) {
  bool negative = *p == '-';
  if (negative) ++p;
  long long n = 0;
  while (*p >= '0' && *p <= '9') {
    // Stops growing once n reaches 2^31, so n cannot overflow; the remaining digits are still
    // consumed.
    if (n < 0x80000000LL) n = n * 10 + (*p - '0');
    ++p;
  }
  // Out-of-range numbers saturate: 2147483648 gives 2147483647, and -3000000000 gives -2147483648.
  if (n > 0x7FFFFFFFLL) n = negative ? 0x80000000LL : 0x7FFFFFFFLL;
  return static_cast<LONG>(negative ? -n : n);
}

CStr ReadName(const char*& p) {
  const char* start = p;
  while (!EndsName(*p)) ++p;
  CStr name;
  name.Assign(start, static_cast<int>(p - start));
  return name;
}

// An empty name or one with a delimiter inside would be split differently when read back.
bool Writable(const CStr& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.Length(); ++i)
    if (EndsName(name[i])) return false;
  return true;
}

}  // namespace

void ReadConditions(const CStr& text, IMetaFrames* frames, TVector<SCondition>& conditions) {
  conditions.Remove(0, conditions.Count());
  const char* p = text.Text();
  bool first = true;
  // For example, "0 5&1~7" gives kind 0 with number 5, then joiner 1, kind 1, negated, number 7.
  while (*p != 0) {
    SCondition c{0, 0, 0, 0, -1, -1};
    if (!first) {
      if (*p == '&')
        c.joiner = 1;
      else if (*p != '|')
        return;
      ++p;
    }
    c.kind = static_cast<BYTE>(ReadNumber(p));
    if (*p == '~')
      c.negated = 1;
    else if (*p != ' ')
      return;
    ++p;
    if (c.kind <= 1) {
      c.metaFrame = ReadNumber(p);
    } else {
      if (frames == nullptr) return;
      IMetaFrame* meta = frames->FindByName(ReadName(p));
      if (meta == nullptr) return;
      c.metaFrame = meta->GetIndex();
      if (*p == ' ') {
        ++p;
        CStr attribute = ReadName(p);
        c.attribute = meta->FindAttribute(kByName, &attribute);
        if (c.attribute < 0) return;
        if (*p == ' ') {
          ++p;
          CStr value = ReadName(p);
          c.value = meta->FindValue(static_cast<short>(c.attribute), kByName, &value);
          if (c.value < 0) return;
        }
      }
    }
    // Inserted only once complete, so an early return never leaves a partial condition in the
    // list.
    conditions.Insert(conditions.Count(), c);
    first = false;
  }
}

CStr WriteConditions(const TVector<SCondition>& conditions, IMetaFrames* frames) {
  std::string out;
  for (int i = 0; i < conditions.Count(); ++i) {
    const SCondition& c = conditions[i];
    if (i > 0) out += c.joiner == 1 ? '&' : '|';
    out += std::to_string(c.kind);
    out += c.negated ? '~' : ' ';
    if (c.kind <= 1) {
      out += std::to_string(c.metaFrame);
      continue;
    }
    IMetaFrame* meta = frames != nullptr ? frames->GetItem(static_cast<short>(c.metaFrame & 0xFFFF)) : nullptr;
    if (meta == nullptr) return CStr();
    CStr name = meta->GetName();
    if (!Writable(name)) return CStr();
    out += name.Text();
    if (c.attribute >= 0) {
      CStr attribute;
      if (meta->FindAttribute(static_cast<short>(c.attribute), &attribute) < 0 || !Writable(attribute)) return CStr();
      out += ' ';
      out += attribute.Text();
      // A value is written only after its attribute, because the reader takes the first name after
      // the meta frame as the attribute.
      if (c.value >= 0) {
        CStr value;
        if (meta->FindValue(static_cast<short>(c.attribute), static_cast<short>(c.value), &value) < 0 ||
            !Writable(value))
          return CStr();
        out += ' ';
        out += value.Text();
      }
    }
  }
  return CStr(out.c_str());
}

}  // namespace nvdic
