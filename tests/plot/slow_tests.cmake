# Read by CTest after the discovered plot tests: labels the ones that take about a second
# under the sanitizers, so that a quick run can leave them out with -LE slow (CI runs them).
set_tests_properties(PdfFileWriterTest.WritesTheLargestPageCount PROPERTIES LABELS slow)
