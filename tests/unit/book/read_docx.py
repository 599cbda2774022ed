"""Prints what python-docx reads from a .docx as JSON: body paragraphs and
tables in document order, the header's and footer's paragraphs."""
import json
import sys

import docx
from docx.table import Table
from docx.text.paragraph import Paragraph

doc = docx.Document(sys.argv[1])
body = []
for child in doc.element.body.iterchildren():
    tag = child.tag.rsplit("}", 1)[-1]
    if tag == "p":
        p = Paragraph(child, doc)
        body.append({"p": p.text, "style": p.style.name if p.style is not None else ""})
    elif tag == "tbl":
        t = Table(child, doc)
        body.append({"table": [[c.text for c in row.cells] for row in t.rows]})
section = doc.sections[0]
print(json.dumps({
    "body": body,
    "header": [p.text for p in section.header.paragraphs],
    "footer": [p.text for p in section.footer.paragraphs],
}, ensure_ascii=False))
