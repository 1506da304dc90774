#!/usr/bin/env python3
"""Writes the sample fora under samples/fora/.

The fora are made up: a few conferences (directories), each with fora of
appends in the host's format, replies that quote their subjects with "Re: ",
"Ref:" lines in the label form the browser writes and in other wordings,
appends modified on the host, one large forum close to the browser's line
limit, one PROCS and one CFORUM forum, and the control file TALVORN.CTL.

The output is the same on every run (fixed random seed), so the files can be
committed and regenerated.  Run: samples/make-samples.py [output-directory]
"""

import datetime
import os
import random
import sys

WORDS = """
a about above across after again against all almost also always among an and
another any anyone are around as ask at back be because been before being
below best better between both bug build but by call can case change check
close code come compile copy could data day default did disk do does done
down drive each early edit else end enough error even every example fail
fast few file find first fix for found free from get give go good got great
had has have help here high his host how if in into is it its just keep
know large last later least left less let like line link list little load
long look lost machine make many may memory might more most move much must
my name need never new next no not note now number of off often old on once
one only open or order other our out over page part path people place point
print problem program put queue quite rather read real really release right
run same save say screen second see seem send server set several should
show side since size small so some soon start still stop such sure system
table take team terminal test than that the their them then there these
they thing think this those though three through time to today together too
tool try two under until up update use used user using value version very
want was way we week well were what when where which while who why will
window with without word work would write wrong year yes yet you your
""".split()

TOPICS = [
    "Disk cache settings for large drives",
    "Printing wide listings",
    "Font sizes in the browse window",
    "Slow file transfer over the gateway",
    "Compiler warning about far pointers",
    "Memory for more than twenty windows",
    "Keyboard macro recorder",
    "Backup before the weekend upgrade",
    "Network drive letters after logon",
    "Colour table for monochrome screens",
    "Host session drops at midnight",
    "Sorting the subject list",
    "Unexpected end of file in the archive",
    "Editor loses the last line",
    "Time zone in append headers",
    "Release notes for the next driver",
    "Serial port at high speeds",
    "Where to report a documentation error",
    "Startup folder order",
    "Long file names on the server",
    "Spooler queue is stuck",
    "Mouse pointer disappears in full screen",
    "Batch job to tidy old fora",
    "Dial-in access from home",
]

AUTHORS = [("JHARLOW", "LABNODE1"), ("MVERDEN", "DEVHOST"), ("KOSTRAND", "LABNODE2"),
           ("PELLING", "SUPPORT"), ("RTAMASZ", "DEVHOST"), ("SBRAKKE", "LABNODE1"),
           ("AQUENTIN", "FIELDSYS"), ("LMORVAY", "SUPPORT"), ("TFENWICK", "FIELDSYS"),
           ("DGRAUEL", "LABNODE3")]

TYPE_WORDS = {".FOR": "FORUM", ".CFO": "CFORUM", ".PRO": "PROCS", ".USE": "USENET",
              ".ANS": "ANSWERS", ".NEW": "NEWS"}


def stamp_text(when):
    """The 20 characters of time and date that follow "appended at " or "modified at "."""
    return when.strftime("%H:%M:%S on %y/%m/%d")


class ForumWriter:
    def __init__(self, name, extension, rng, start, line_end="\r\n", width=72, long_form=False):
        self.name = name
        self.width = width
        self.long_form = long_form
        self.type_word = TYPE_WORDS[extension]
        self.rng = rng
        self.when = start
        self.line_end = line_end
        self.lines = []
        self.headers = []  # (header text after the prefix, subject)

    def name_part(self):
        return f"{self.name} {self.type_word} "

    def sentence(self):
        count = self.rng.randint(6, 14)
        words = [self.rng.choice(WORDS) for _ in range(count)]
        words[0] = words[0].capitalize()
        return " ".join(words) + self.rng.choice([".", ".", ".", "?", "!"])

    def paragraph(self):
        width = self.width
        sentences = self.rng.randint(5, 10) if self.long_form else self.rng.randint(2, 5)
        text = " ".join(self.sentence() for _ in range(sentences))
        out, line = [], ""
        for word in text.split():
            if len(line) + len(word) + 1 > width:
                out.append(line)
                line = word
            else:
                line = f"{line} {word}" if line else word
        if line:
            out.append(line)
        return out

    def advance(self, hours_low=1, hours_high=40):
        self.when += datetime.timedelta(hours=self.rng.randint(hours_low, hours_high),
                                        minutes=self.rng.randint(0, 59),
                                        seconds=self.rng.randint(0, 59))

    def append(self, subject=None, reference=None, modified=None, paragraphs=None,
               author=None):
        """Writes one append; reference is an index into the earlier headers,
        with the wording chosen by the caller; returns the header index."""
        self.advance()
        user, node = author or self.rng.choice(AUTHORS)
        rest = f" {stamp_text(self.when)} GMT   from {user} at {node}"
        self.lines.append(f"----- {self.name_part()}appended at{rest}")
        if modified is not None:
            changed = self.when + datetime.timedelta(hours=modified)
            self.lines.append(f"..... {self.name_part()}modified at {stamp_text(changed)} GMT")
        if subject:
            self.lines.append(f"Subject: {subject}")
        if reference is not None:
            self.lines.append(reference)
        self.lines.append("")
        for index in range(paragraphs if paragraphs is not None else self.rng.randint(1, 4)):
            if index:
                self.lines.append("")
            self.lines.extend(self.paragraph())
        if self.long_form and self.rng.random() < 0.85:
            self.lines.append("")
            self.lines.extend(self.pasted_log())
        self.lines.append("")
        self.lines.append(f"{user.capitalize()} ({node})")
        self.headers.append((rest, subject))
        return len(self.headers) - 1

    def pasted_log(self):
        """Lines pasted from a job log: long, as they come from the host."""
        lines = []
        when = self.when - datetime.timedelta(hours=self.rng.randint(1, 9))
        for _ in range(self.rng.randint(6, 16)):
            when += datetime.timedelta(seconds=self.rng.randint(1, 300))
            words = " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(14, 24)))
            lines.append(f"{when.strftime('%H.%M.%S')} JOB{self.rng.randint(1000, 9999)} "
                         f"RC={self.rng.randint(0, 16):04d} STEP{self.rng.randint(1, 9)} "
                         f"{words.upper()}")
        return lines

    def label_ref(self, index):
        """The reference line the browser writes: "Ref: Append at" and the header's rest."""
        rest = self.headers[index][0]
        return f"Ref: Append at{rest}".rstrip(" -")

    def other_ref(self, index):
        """A reference in a hand-written wording: "at" twice before the date."""
        rest = self.headers[index][0]
        user_node = rest.split("from ", 1)[1]
        user, node = user_node.split(" at ")
        date = rest.split(" GMT")[0].strip()
        wording = self.rng.choice([
            f"REF: Append by {user} at {node} at {date}",
            f"ref: see the Append of {user} at {node} at {date}",
        ])
        return wording

    def write(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = self.line_end.join(self.lines) + self.line_end
        with open(path, "wb") as out:
            out.write(data.encode("cp850"))
        return len(self.lines), len(data.encode("cp850"))


def discussion(forum, rng, threads, replies_high=6, modified_every=9):
    """A forum of threads: a new subject, then replies that refer back to it."""
    count = 0
    open_threads = []
    for _ in range(threads):
        topic = rng.choice(TOPICS)
        if rng.random() < 0.3:
            topic = f"{topic} ({rng.choice(['again', 'follow-up', 'summary', 'part 2'])})"
        modified = rng.randint(2, 30) if count % modified_every == modified_every - 1 else None
        first = forum.append(subject=topic, modified=modified)
        count += 1
        open_threads.append((first, topic))
        for _ in range(rng.randint(0, replies_high)):
            thread_first, thread_topic = rng.choice(open_threads[-5:])
            target = rng.choice([thread_first, len(forum.headers) - 1])
            style = rng.random()
            if style < 0.6:
                reference = forum.label_ref(target)
            elif style < 0.85:
                reference = forum.other_ref(target)
            else:
                reference = None
            subject = f"Re: {thread_topic}" if rng.random() < 0.9 else None
            modified = rng.randint(1, 20) if count % modified_every == modified_every - 1 else None
            forum.append(subject=subject, reference=reference, modified=modified)
            count += 1


def write_forum(root, conference, file_name, writer_setup, report):
    name, extension = os.path.splitext(file_name)
    rng = random.Random(f"{conference}/{file_name}")
    start = datetime.datetime(1993, 2, 1, 8, 0, 0) + datetime.timedelta(days=rng.randint(0, 200))
    forum = ForumWriter(name, extension, rng, start, **writer_setup.get("writer", {}))
    writer_setup["fill"](forum, rng)
    lines, size = forum.write(os.path.join(root, conference, file_name))
    report.append(f"{conference}\\{file_name}: {lines} lines, {size} bytes, "
                  f"{len(forum.headers)} appends")


def fill_intro_then_discussion(threads):
    def fill(forum, rng):
        forum.lines.extend([
            f"This is the {forum.name} forum.  Please keep appends on topic and",
            "quote only what you answer.",
            "",
        ])
        discussion(forum, rng, threads)
    return fill


def fill_large(forum, rng):
    # Close to the line limit of a browse window (15 800 slots) and about
    # 1.2 MB: long threads of long appends.
    while len(forum.lines) < 15700:
        discussion(forum, rng, 1, replies_high=8)
    while len(forum.lines) > 15760:
        forum.lines.pop()


def fill_last_modified(forum, rng):
    discussion(forum, rng, 12)
    # The newest date of the forum is the modification of its last append.
    forum.append(subject="Meeting notes (corrected)", modified=26, paragraphs=3)


def fill_procs(forum, rng):
    for step in range(40):
        forum.append(subject=f"Procedure {step + 1:02d}: {rng.choice(TOPICS)}",
                     paragraphs=rng.randint(2, 5))


def fill_cforum(forum, rng):
    discussion(forum, rng, 15, replies_high=3, modified_every=5)


CONTROL_FILE = """\
* Control file of the sample fora.  Lines that begin with "*" are comments.
*
* The fora server: a directory of forum files; text after "|" is ignored.
FORASERVER=C:\\FORA|sample fora server
*
* Conference sub-directories and the host words of their conferences.
HOSTSERVER=TOOLERY KONFNODE TOOLERY CONFDISK ; tools for the desk
HOSTSERVER=HOSTNEWS KONFNODE HOSTNEWS CONFDISK
HOSTSERVER=LANGUAGE KONFNODE LANGS CONFDISK2
HOSTSERVER=PROJECTS KONFNODE PROJECTS CONFDISK2
*
HOSTTYPE=QZ
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "fora")
    report = []
    plans = [
        ("TOOLERY", "EDITORS.FOR", {"fill": fill_intro_then_discussion(30)}),
        ("TOOLERY", "PRINTING.FOR", {"fill": fill_intro_then_discussion(14)}),
        ("TOOLERY", "BIGTALK.FOR", {"fill": fill_large,
                                    "writer": {"width": 78, "long_form": True}}),
        ("HOSTNEWS", "OUTAGES.FOR", {"fill": fill_last_modified}),
        ("HOSTNEWS", "RELEASES.CFO", {"fill": fill_cforum}),
        ("LANGUAGE", "CPLUS.FOR", {"fill": fill_intro_then_discussion(22),
                                   "writer": {"line_end": "\n"}}),
        ("PROJECTS", "SETUP.PRO", {"fill": fill_procs}),
    ]
    for conference, file_name, setup in plans:
        write_forum(root, conference, file_name, setup, report)
    with open(os.path.join(root, "TALVORN.CTL"), "wb") as out:
        out.write(CONTROL_FILE.replace("\n", "\r\n").encode("cp850"))
    print("\n".join(report))


if __name__ == "__main__":
    main()
