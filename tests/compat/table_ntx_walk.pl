#!/usr/bin/perl
# Walks an .NTX index with XBase::Index (libdbd-xbase-perl) and prints the record
# number of every entry in the reader's key order, one per line, for the table
# layer's compatibility test:  table_ntx_walk.pl INDEX C|N
use strict;
use warnings;
use XBase::Index;

my ($file, $type) = @ARGV;
my $index = XBase::Index->new($file, 'type' => $type)
    or die "cannot open $file: " . XBase::Index->errstr . "\n";
$index->prepare_select or die "cannot walk $file\n";
while (my ($key, $recno) = $index->fetch) {
    print "$recno\n";
}
