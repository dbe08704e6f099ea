"""One module per file format. Each module may define:

    register(subparsers)   add its own sub-commands (writers) to the command line
    DUMPERS                {tag_or_extension: function(path_or_bytes) -> str} used by `dump`
"""
