# cmake -DMARKDOWN=markdown_py -DINPUT=USER_GUIDE.md -DOUTPUT=USER_GUIDE.html -P Guide_Html.cmake
# The Markdown made into one standalone HTML page; pictures stay where the
# Markdown names them (guide/...), beside the page. Nothing is fetched.
execute_process(
  COMMAND ${MARKDOWN} -o html -x markdown.extensions.tables -x markdown.extensions.toc
          -x markdown.extensions.fenced_code ${INPUT}
  OUTPUT_VARIABLE Body
  ERROR_VARIABLE Errors
  RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "markdown_py could not convert ${INPUT}: ${Errors}")
endif()
set(Style "body{font-family:Segoe UI,DejaVu Sans,Arial,sans-serif;max-width:60em;margin:1em auto;padding:0 1em;line-height:1.45;color:#111}
table{border-collapse:collapse;margin:.5em 0}th,td{border:1px solid #aaa;padding:.25em .5em;vertical-align:top;text-align:left}
th{background:#eee}code,pre{font-family:Consolas,DejaVu Sans Mono,monospace;background:#f4f4f4}pre{padding:.5em;overflow-x:auto}
img{max-width:100%;border:1px solid #ccc;margin:.25em .5em .25em 0;vertical-align:top}h1,h2,h3{color:#0b3d6e}")
file(WRITE ${OUTPUT}.part
     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
     "<title>QL-5120 User's Guide</title>\n<style>\n${Style}\n</style>\n</head>\n<body>\n${Body}\n</body>\n</html>\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
