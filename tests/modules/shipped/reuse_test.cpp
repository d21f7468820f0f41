// A sentence's words, stack nodes and analyses are kept and reused by the next
// sentence of the page. What a long or marked-up sentence leaves behind must
// not reach the one after it: each short sentence below translates after the
// long one exactly as it does on a page of its own.

#include "tests/modules/shipped/ShippedPair.h"

namespace {

using nvshipped::ShippedPair;

class SentenceReuse : public nvshipped::ShippedPairTest<SentenceReuse> {
 protected:
  // The last paragraph of a translated page, with its markup.
  static std::string LastParagraph(const std::string& page) {
    const std::size_t open = page.rfind("<p>");
    const std::size_t close = page.rfind("</p>");
    if (open == std::string::npos || close == std::string::npos || close < open) return "<none>";
    return page.substr(open, close + 4 - open);
  }

};

TEST_F(SentenceReuse, ASentenceAfterALongOneTranslatesAsAlone) {
  struct SCase {
    const char* before;
    const char* sentence;
  };
  const SCase cases[] = {
      // Many words under inline tags, then a plain sentence: no run of tags
      // may stay on the reused words or analyses.
      {"Click <b>Save</b> in the <a href=\"m.html\">File</a> menu to keep the <i>changes</i> that you made "
       "to the <b>names</b> of the <code>files</code> in the list of the old folder before you close the window.",
       "Open the file."},
      // A long plain sentence, then a marked-up one: the tags land on the right
      // words although the nodes held other analyses.
      {"The old man who lives in the small house by the river reads a book every morning and writes the names "
       "of the files that he opens in the list that his daughter gave him last year.",
       "Click <b>OK</b> to close the <a href=\"w.html\">window</a>."},
      // Quoted and bracketed groups and linked words hold sub-sentences of
      // their own; the plain sentence after them has none.
      {"Type \"print\" (or \"save\") in the command-line box, and the user-defined keys and/or the menu "
       "(\"File\", \"Edit\") will show the files.",
       "The list contains the names."},
      // A run longer than a sentence may be, cut into several: the short one
      // after it still starts on clean nodes.
      {"He opens the file and she reads the book and he changes the keyboard layout and she deletes the files "
       "and he types the name of the file and she selects the files in the list and he opens the list of files "
       "and she buys a red car and he reads a book and she opens the door of the house and he closes the window "
       "and she saves the changes and he prints the page and she copies the text and he pastes the text and "
       "she opens the folder and he creates a new file and she renames the file and he moves the file and she "
       "deletes the folder and he opens the menu and she clicks the button and he presses the key and she "
       "types the text and he reads the help and she closes the program and he starts the computer and she "
       "opens the door and he sees the screen and she uses the mouse and he changes the settings",
       "She opens the door of the house."},
  };
  for (const SCase& c : cases) {
    const std::string alone = LastParagraph(pair->Translate(std::string("<p>") + c.sentence + "</p>"));
    ASSERT_NE(alone, "<none>") << c.sentence;
    const std::string after =
        LastParagraph(pair->Translate(std::string("<p>") + c.before + "</p><p>" + c.sentence + "</p>"));
    EXPECT_EQ(after, alone) << "after: " << c.before;
  }
}

}  // namespace
