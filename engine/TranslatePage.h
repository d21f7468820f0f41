#pragma once
// The page loop: every sentence a scanner holds read and parsed by the source
// language's parser, transferred into the target language's and written back. The
// server's worker runs a job through it, and tests and benchmarks drive the engine
// through the same loop, so what they check is what the server does.

#include <functional>

class CParse;
class CWordScanner;

// Called once per sentence, after it was parsed and before it is transferred.
using SentenceParsed = std::function<void(CParse& source)>;

// Runs the job of `scanner` through the pair, then logs the source's unknown
// words. Whether it returns or throws, both parsers end the job: no sentence of it
// is held and neither keeps the scanner. Returns the sentences read.
int TranslatePage(CParse& source, CParse& target, CWordScanner& scanner,
                  const SentenceParsed& parsed = nullptr);
