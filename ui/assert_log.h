// The toolkit's assertions go to standard error, never to the user: a
// shipped window shows no debug alert, whatever wx finds wrong.
#ifndef QUILLIMO_UI_ASSERT_LOG_H_
#define QUILLIMO_UI_ASSERT_LOG_H_

namespace quillimo {

// From now on each distinct failed wx assertion (the same place and
// message) is written once to standard error, as one line, and nothing is
// shown. Call before the toolkit starts. Thread-safe.
void LogToolkitAssertions();

}  // namespace quillimo

#endif  // QUILLIMO_UI_ASSERT_LOG_H_
