// Message boxes. On a desktop they are real SDL boxes; headless (offscreen or dummy video
// driver, or when a test asks) the box is written to stderr and recorded instead of blocking,
// and a Yes/No question answers No unless a test has set another answer.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { Error, Warning, Information, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct RecordedBox {
    std::string caption, text;
    BoxIcon icon;
    BoxButtons buttons;
};

BoxAnswer ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon,
                         BoxButtons buttons = BoxButtons::Ok);

// Test control.
void SetHeadlessBoxes(bool headless);         // force recording on or off
bool HeadlessBoxes();
void SetHeadlessAnswer(BoxAnswer answer);     // answer of the next Yes/No questions (default No)
std::vector<RecordedBox> TakeRecordedBoxes(); // returns and forgets the boxes shown so far

}  // namespace platform
