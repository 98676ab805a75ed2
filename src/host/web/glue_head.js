//# allFunctionsCalledOnLoad
// The line above asks Chromium to compile the program's glue while it
// streams in, off the page's main thread: compiled one function at a time on
// first call, on the main thread, it held up the program's start.
