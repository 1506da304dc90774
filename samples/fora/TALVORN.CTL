* Control file of the sample fora.  Lines that begin with "*" are comments.
*
* The fora server: a directory of forum files; text after "|" is ignored.
FORASERVER=C:\FORA|sample fora server
*
* Conference sub-directories and the host words of their conferences.
HOSTSERVER=TOOLERY KONFNODE TOOLERY CONFDISK ; tools for the desk
HOSTSERVER=HOSTNEWS KONFNODE HOSTNEWS CONFDISK
HOSTSERVER=LANGUAGE KONFNODE LANGS CONFDISK2
HOSTSERVER=PROJECTS KONFNODE PROJECTS CONFDISK2
*
HOSTTYPE=QZ
