"""check_doc_links.py FOLDER: every relative link of the Markdown files
under FOLDER (a source tree's README and docs/, or an install's
share/doc/kov) names a file that is there."""
import re
import sys
from pathlib import Path

LINK = re.compile(r"\]\(([^)\s]+)\)")
root = Path(sys.argv[1])
dead = []
pages = sorted([root / "README.md", *(root / "docs").glob("*.md")])
for page in pages:
    for target in LINK.findall(page.read_text(encoding="utf-8")):
        if re.match(r"[a-z]+:", target) or target.startswith("#"):
            continue
        if not (page.parent / target.split("#")[0]).exists():
            dead.append(f"{page.relative_to(root)}: {target}")
if dead:
    sys.exit("dead links:\n  " + "\n  ".join(dead))
print(f"{root}: the links of {len(pages)} pages hold")
