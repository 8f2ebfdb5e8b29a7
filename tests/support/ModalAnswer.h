#pragma once
// Modal dialogs shown by the code under test can be answered.
#include <functional>

class QWidget;

// Runs `answer` on the next modal widget (dialog or message box) that opens
// within `timeoutMs`; the answer usually clicks a button or closes it.
void AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 20000);
